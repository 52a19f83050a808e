/*
 * Checks the mute store and the mute dialog against the fake network: order and refusal of lists,
 * shared and overtaken loads, the rules of saving, the effects on a bound room, and the dialog's
 * choices, retry and unmute. Tests script the service's answers, then call the store or click in
 * the fake document, and settle() runs the tasks that deliver those answers. What is checked
 * before settle() is therefore the state between request and answer. The fixture has already
 * signed in, without which the store would refuse to save.
 */
#include "personal_mutes.h"

#include <gtest/gtest.h>

#include "interface/people/mute_dialog.h"
#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

// The defaults make a record that readPersonalMute accepts as long as one kind is on; passing two
// false kinds makes an invalid one on purpose.
Json muteJson(std::string id, std::string name, bool reactions, bool roomMessages, bool hide = false,
              std::string updated = "2026-12-18T10:00:00Z") {
  return Json{{"id", id},
              {"name", name},
              {"reactions", reactions},
              {"roomMessages", roomMessages},
              {"hideFromRoomConversation", hide},
              {"createdAt", "2026-12-01T10:00:00Z"},
              {"updatedAt", updated}};
}

class PersonalMutesTest : public ::testing::Test, public PeopleFixture {
 protected:
  PersonalMutes& store() { return people->mutes(); }
  // Runs one load to its end. If the store does not call back, the result is the failure "no
  // answer" rather than an empty optional.
  Result<PersonalMutes::Mutes> load(bool force = false) {
    std::optional<Result<PersonalMutes::Mutes>> outcome;
    store().load(force, [&](Result<PersonalMutes::Mutes> mutes) { outcome = std::move(mutes); });
    settle();
    return outcome.value_or(makeError("no answer"));
  }
  std::string mutesUrl() { return apiUrl("/v1/me/mutes"); }
  std::string muteUrl(std::string_view id) { return apiUrl("/v1/me/mutes/" + std::string(id)); }
};

// The service lists Wren, updated on 1 December, before Ash, updated on the 18th, so finding Ash
// first shows the store's own sorting.
TEST_F(PersonalMutesTest, LoadsNewestFirstAndRefusesAListWithOneInvalidMute) {
  fake.http.respondOnce(
      "GET", mutesUrl(),
      json(200, {{"mutes", Json::array({muteJson(kWrenId, "Wren", true, false, false, "2026-12-01T00:00:00Z"),
                                        muteJson(kAshId, "Ash", false, true)})}}));
  auto loaded = load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].name, "Ash");

  // Ash has both kinds off, so one invalid entry beside a valid one refuses the whole list. The
  // load must be forced, or the list already loaded would answer without a request.
  fake.http.respondOnce(
      "GET", mutesUrl(),
      json(200,
           {{"mutes", Json::array({muteJson(kWrenId, "Wren", true, false), muteJson(kAshId, "Ash", false, false)})}}));
  auto refused = load(true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "invalid-personal-mutes");
  fake.http.respondOnce("GET", mutesUrl(), json(200, {{"mutes", "none"}}));
  EXPECT_EQ(load(true).error().code, "invalid-personal-mutes");
}

TEST_F(PersonalMutesTest, TwoLoadsAtOnceMakeOneRequestAndALoadedListIsReused) {
  fake.http.respond("GET", mutesUrl(), json(200, {{"mutes", Json::array({muteJson(kWrenId, "Wren", true, true)})}}));
  int answers = 0;
  // Both calls come before settle(), so the second finds the first one's request pending and joins
  // it. The sum counts only successful answers with one mute.
  store().load(false, [&](Result<PersonalMutes::Mutes> m) { answers += m.ok() && m->size() == 1; });
  store().load(false, [&](Result<PersonalMutes::Mutes> m) { answers += m.ok() && m->size() == 1; });
  settle();
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(fake.http.count("GET", mutesUrl()), 1u);
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(fake.http.count("GET", mutesUrl()), 1u) << "loaded for this account";
  ASSERT_TRUE(load(true).ok());
  EXPECT_EQ(fake.http.count("GET", mutesUrl()), 2u) << "forced";
}

// The reload takes revision 1 and is held back; the save's answer raises it to 2. When the empty
// list arrives, 1 is out of date, so the caller gets the store's one mute and Wren stays.
TEST_F(PersonalMutesTest, ASaveDuringAForcedReloadSurvivesTheReloadsAnswer) {
  fake.http.hold("GET", mutesUrl());
  std::optional<Result<PersonalMutes::Mutes>> reloaded;
  store().load(true, [&](Result<PersonalMutes::Mutes> m) { reloaded = std::move(m); });
  settle();
  fake.http.respond("PUT", muteUrl(kWrenId), json(200, {{"mute", muteJson(kWrenId, "Wren", true, false)}}));
  std::optional<Result<PersonalMute>> saved;
  store().save(kWrenId, {true, false, false}, [&](Result<PersonalMute> m) { saved = std::move(m); });
  settle();
  ASSERT_TRUE(saved && saved->ok());
  fake.http.complete(fake.http.pendingFor("GET", mutesUrl()), json(200, {{"mutes", Json::array()}}));
  settle();
  ASSERT_TRUE(reloaded && reloaded->ok());
  EXPECT_EQ(reloaded->value().size(), 1u) << "the overtaken answer is dropped";
  ASSERT_TRUE(store().get(kWrenId));
  EXPECT_TRUE(store().get(kWrenId)->reactions);
}

TEST_F(PersonalMutesTest, SaveRefusesBothKindsOffAndAForeignAnswer) {
  std::optional<Result<PersonalMute>> saved;
  // Hiding alone is refused before anything is sent, so the outcome is there without settle().
  store().save(kWrenId, {false, false, true}, [&](Result<PersonalMute> m) { saved = std::move(m); });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->error().code, "invalid-personal-mute");
  EXPECT_EQ(fake.http.requests().size(), 0u);
  // The service answers a save for Wren with Ash's record: it must neither count as a success nor
  // enter the store.
  fake.http.respond("PUT", muteUrl(kWrenId), json(200, {{"mute", muteJson(kAshId, "Ash", true, false)}}));
  store().save(kWrenId, {true, false, false}, [&](Result<PersonalMute> m) { saved = std::move(m); });
  settle();
  EXPECT_EQ(saved->error().code, "invalid-personal-mute");
  EXPECT_FALSE(store().get(kAshId));
}

// Takes one mute of speech bubbles through both channels, then adds hiding, then tries no mute at
// all.
TEST_F(PersonalMutesTest, WhatAMuteMeans) {
  PersonalMute bubbles{kWrenId, "Wren", false, true, false, "", ""};
  MuteEffect gestures = muteEffect(&bubbles, MuteChannel::Reactions);
  EXPECT_TRUE(gestures.inRoom && gestures.inRoomConversation && gestures.drawsAttention);
  MuteEffect messages = muteEffect(&bubbles, MuteChannel::RoomMessages);
  EXPECT_FALSE(messages.inRoom);
  EXPECT_TRUE(messages.inRoomConversation) << "kept in the room chat";
  EXPECT_FALSE(messages.drawsAttention) << "without the unseen dot";
  bubbles.hideFromRoomConversation = true;
  EXPECT_FALSE(muteEffect(&bubbles, MuteChannel::RoomMessages).inRoomConversation);
  MuteEffect none = muteEffect(nullptr, MuteChannel::RoomMessages);
  EXPECT_TRUE(none.inRoom && none.inRoomConversation && none.drawsAttention);
}

TEST_F(PersonalMutesTest, ABoundRoomClearsWhatIsMutedAtOnceAndAfterEveryChange) {
  fake.http.respond("GET", mutesUrl(), json(200, {{"mutes", Json::array({muteJson(kWrenId, "Wren", true, false)})}}));
  ASSERT_TRUE(load().ok());
  std::vector<std::string> cleared;
  int filters = 0;
  // Binding applies the store at once, so one filter and Wren's reactions are recorded before
  // anything changes. The expectation inside the hook runs again at the second application, after
  // Ash is saved, when Wren must still be muted.
  Registration binding =
      bindMutesToRoom(store(), {[&](auto filter) {
                                  ++filters;
                                  EXPECT_FALSE(filter(kWrenId, MuteChannel::Reactions).inRoom);
                                },
                                [&](const std::string& id) { cleared.push_back("reactions:" + id); },
                                [&](const std::string& id) { cleared.push_back("messages:" + id); }});
  EXPECT_EQ(cleared, (std::vector<std::string>{std::string("reactions:") + kWrenId}));
  fake.http.respond("PUT", muteUrl(kAshId), json(200, {{"mute", muteJson(kAshId, "Ash", false, true)}}));
  store().save(kAshId, {false, true, false}, [](Result<PersonalMute>) {});
  settle();
  EXPECT_EQ(filters, 2);
  EXPECT_NE(std::find(cleared.begin(), cleared.end(), std::string("messages:") + kAshId), cleared.end());
  binding.reset();
  // Ash is held, so this does announce a change; only the ended binding keeps the count at 2.
  store().discard(kAshId);
  EXPECT_EQ(filters, 2) << "an ended binding hears nothing";
}

class MuteDialogTest : public PersonalMutesTest {
 protected:
  MuteDialogTest() {
    room = fake.dom.createElement("div");
    fake.dom.appendChild(body(), room);
  }
  // A test's dialog is a local of its body and is gone by now, while the fake document still
  // stands, because base classes are destroyed after this.
  ~MuteDialogTest() override {
    fake.dom.removeNode(room);
    fake.dom.release(room);
  }
  // Compares only the start, so a label's text may go on after its title. Returns 0 if no label
  // fits.
  NodeId box(std::string_view label) {
    for (NodeId item : fake.dom.querySelectorAll(kDocumentTarget, "label"))
      if (fake.dom.textContent(item).starts_with(label)) return fake.dom.querySelector(item, "input");
    return 0;
  }
  NodeId room = 0;
};

TEST_F(MuteDialogTest, UncheckingBothKindsClearsAndDisablesTheRoomChatChoice) {
  fake.http.respond("PUT", muteUrl(kWrenId), json(200, {{"mute", muteJson(kWrenId, "Wren", false, true, true)}}));
  // The outer optional tells whether the dialog reported at all, the inner one whether a mute came
  // with it.
  std::optional<std::optional<PersonalMute>> done;
  MuteDialog dialog(fake.platform(), readiness.get(), store(), room, {kWrenId, "Wren"},
                    [&](std::optional<PersonalMute> m) { done = m; });
  EXPECT_EQ(fake.dom.getAttribute(find(".safety-dialog"), "aria-label"), "Mute Wren");
  EXPECT_EQ(fake.dom.activeElement(), box("Reactions"));
  EXPECT_TRUE(disabled(".safety-dialog__danger")) << "nothing chosen yet";
  fake.user.click(box("Speech bubbles"));
  fake.user.click(box("Hide these"));
  EXPECT_EQ(textOf(".personal-mute-dialog__conversation-copy"),
            "Existing and new activity will be hidden from the room chat.");
  // With the last kind unchecked there is nothing left to hide, so the choice must be unchecked,
  // disabled and hidden from assistive technology.
  fake.user.click(box("Speech bubbles"));
  EXPECT_FALSE(fake.dom.checked(box("Hide these")));
  EXPECT_TRUE(fake.dom.getAttribute(box("Hide these"), "disabled").has_value());
  EXPECT_EQ(fake.dom.getAttribute(find(".personal-mute-dialog__conversation-reveal"), "aria-hidden"), "true");
  EXPECT_TRUE(disabled(".safety-dialog__danger"));
  fake.user.click(byText("button", "Mute"));
  settle();
  EXPECT_EQ(fake.http.count("PUT", muteUrl(kWrenId)), 0u) << "nothing to save";

  // The kind is chosen first, because the hiding choice was left disabled above.
  fake.user.click(box("Speech bubbles"));
  fake.user.click(box("Hide these"));
  fake.user.click(byText("button", "Mute"));
  // Read before settle(), while the request is still unanswered.
  EXPECT_EQ(textOf(".safety-dialog__danger"), "Muting…");
  settle();
  ASSERT_TRUE(done && *done);
  EXPECT_EQ(bodyOf(fake.http.requestsTo("PUT", muteUrl(kWrenId)).front()),
            (Json{{"reactions", false}, {"roomMessages", true}, {"hideFromRoomConversation", true}}));
  EXPECT_FALSE(dialog.isOpen());
}

TEST_F(MuteDialogTest, AnExistingMuteIsEditedOrUnmuted) {
  fake.http.respond("GET", mutesUrl(), json(200, {{"mutes", Json::array({muteJson(kWrenId, "Wren", true, false)})}}));
  ASSERT_TRUE(load().ok());
  // One failure, then success: the first unmute shows the error, the second goes through.
  fake.http.respondOnce("DELETE", muteUrl(kWrenId), HttpResponse{503, "", ""});
  fake.http.respond("DELETE", muteUrl(kWrenId), HttpResponse{204, "", ""});
  std::optional<std::optional<PersonalMute>> done;
  MuteDialog dialog(fake.platform(), readiness.get(), store(), room, {kWrenId, "Wren"},
                    [&](std::optional<PersonalMute> m) { done = m; });
  EXPECT_EQ(fake.dom.getAttribute(find(".safety-dialog"), "aria-label"), "Edit mute for Wren");
  EXPECT_TRUE(fake.dom.checked(box("Reactions")));
  fake.user.click(byText("button", "Unmute Wren"));
  settle();
  EXPECT_EQ(textOf(".safety-dialog__status"), "Could not unmute this person. Check your connection and try again.");
  EXPECT_TRUE(byText("button", "Try again"));
  fake.user.click(byText("button", "Try again"));
  settle();
  ASSERT_TRUE(done);
  // Reported, but with no mute left.
  EXPECT_FALSE(*done);
  EXPECT_FALSE(store().get(kWrenId));
}

}  // namespace
}  // namespace lanternby
