/*
 * Runs RoomSafety on the fake platform, with the room's side replaced by callbacks that write to
 * `seen` or keep Lately's two filters. The mutes answer is scripted before RoomSafety is built,
 * because its constructor starts loading them. The tests then call the filled actions as the
 * person card would, and check the page, `seen` or the number of requests.
 */
#include "room_safety.h"

#include <gtest/gtest.h>

#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

// Mutes reactions but not messages, so a mix-up of the two channels shows.
// hideFromRoomConversation carries the mute over to Lately as well.
Json wrenMute() {
  return Json{{"id", kWrenId},
              {"name", "Wren"},
              {"reactions", true},
              {"roomMessages", false},
              {"hideFromRoomConversation", true},
              {"createdAt", "2026-12-01T10:00:00Z"},
              {"updatedAt", "2026-12-01T10:00:00Z"}};
}

class RoomSafetyTest : public ::testing::Test, public PeopleFixture {
 protected:
  RoomSafetyTest() {
    room = fake.dom.createElement("div");
    fake.dom.appendChild(body(), room);
    // The prefix tells which callback ran, so one list can prove both what happened and what did
    // not.
    shown.clearGestures = [this](const std::string& id) { seen.push_back("gestures:" + id); };
    shown.clearSpeech = [this](const std::string& id) { seen.push_back("speech:" + id); };
    shown.removeAtOnce = [this](const std::string& id) { seen.push_back("removed:" + id); };
    shown.filterLately = [this](std::function<bool(const std::string&, bool)> visible,
                                std::function<bool(const std::string&, bool)> attention) {
      latelyShows = std::move(visible);
      latelyAttends = std::move(attention);
    };
    wren.id = kWrenId;
    wren.name = "Wren";
  }
  // Each test's RoomSafety is a local and has ended by now, so its dialogs are closed before the
  // room node goes.
  ~RoomSafetyTest() override {
    fake.dom.removeNode(room);
    fake.dom.release(room);
  }
  // Clicks the input inside the label with exactly this text. Without a match nothing is clicked
  // and nothing fails here.
  void checkReason(std::string_view label) {
    for (NodeId item : fake.dom.querySelectorAll(kDocumentTarget, "label"))
      if (fake.dom.textContent(item) == label) fake.user.click(fake.dom.querySelector(item, "input"));
  }
  NodeId room = 0;
  // These belong to the fixture and outlive RoomSafety, which holds references to them and empties
  // `actions` and `muteOf` when it ends.
  room::PersonActions actions;
  RoomSafety::MuteOf muteOf;
  room::PeopleShown shown;
  std::vector<std::string> seen;
  std::function<bool(const std::string&, bool)> latelyShows, latelyAttends;
  presence::Occupant wren;
};

TEST_F(RoomSafetyTest, AppliesTheLoadedMutesToTheRoomAndTheCard) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"), json(200, {{"mutes", Json::array({wrenMute()})}}));
  RoomSafety safety(*people, room, actions, muteOf, shown);
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("gestures:") + kWrenId})) << "reactions muted, speech kept";
  ASSERT_TRUE(actions.isMuted);
  EXPECT_TRUE(actions.isMuted(kWrenId));
  EXPECT_FALSE(actions.isMuted(kAshId));
  ASSERT_TRUE(muteOf);
  EXPECT_FALSE(muteOf(kWrenId, "reactions").inRoom);
  EXPECT_TRUE(muteOf(kWrenId, "messages").inRoom);
  // Both filters take true for a message and false for a gesture.
  ASSERT_TRUE(latelyShows && latelyAttends);
  EXPECT_FALSE(latelyShows(kWrenId, false)) << "their gestures are hidden from the room chat too";
  EXPECT_TRUE(latelyShows(kWrenId, true));
  EXPECT_FALSE(latelyAttends(kWrenId, false));
  // Ash has no mute, so nothing is held back.
  EXPECT_TRUE(latelyShows(kAshId, false));
}

TEST_F(RoomSafetyTest, ABlockFromTheCardEndsTheMuteAndRemovesThePersonAtOnce) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"), json(200, {{"mutes", Json::array({wrenMute()})}}));
  fake.http.respond("PUT", apiUrl(std::string("/v1/me/blocks/") + kWrenId), json(200, {{"ok", true}}));
  RoomSafety safety(*people, room, actions, muteOf, shown);
  settle();
  // Drops the "gestures:" entry that loading the mute produced, leaving just what the block
  // causes.
  seen.clear();
  actions.block(wren);
  EXPECT_EQ(textOf(".safety-dialog__title"), "Block Wren?");
  fake.user.click(find(".safety-dialog__danger"));
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("removed:") + kWrenId}));
  // The scripted mutes answer still lists Wren, so this turns false through the block and not
  // through loading the mutes again.
  EXPECT_FALSE(actions.isMuted(kWrenId));
}

TEST_F(RoomSafetyTest, OwnerActionsRemoveThePersonExceptARestrictionOfMessages) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"), json(200, {{"mutes", Json::array()}}));
  fake.http.respond("POST", apiUrl("/v1/moderation/challenge"), json(200, {{"challengeId", "c"}, {"message", "m"}}));
  fake.http.respond("POST", apiUrl("/v1/moderation/action"), json(200, {{"ok", true}}));
  RoomSafety safety(*people, room, actions, muteOf, shown);
  settle();
  // Both kinds go through the same dialog and confirmation, so the kind alone decides whether the
  // person is removed.
  for (const char* kind : {"message-mute", "room-removal"}) {
    actions.moderate(wren, kind);
    checkReason("Spam");
    fake.user.click(find(".safety-dialog__danger"));
    settle();
  }
  // Two actions but one removal: it belongs to "room-removal". The two requests counted next show
  // that "message-mute" was sent too.
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("removed:") + kWrenId}));
  EXPECT_EQ(fake.http.count("POST", apiUrl("/v1/moderation/action")), 2u);
}

TEST_F(RoomSafetyTest, TheProfileOpensInThePaneAndEverythingIsEmptiedWhenTheRoomEnds) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"), json(200, {{"mutes", Json::array()}}));
  // Held, so the profile is still loading when RoomSafety ends.
  fake.http.hold("GET", apiUrl(std::string("/v1/profiles/") + kWrenId));
  {
    // The inner scope ends RoomSafety while the fixture's callbacks live on, so they can be
    // inspected afterwards.
    RoomSafety safety(*people, room, actions, muteOf, shown);
    actions.viewProfile(wren);
    EXPECT_TRUE(find(".room-profile__pane"));
  }
  EXPECT_FALSE(find(".room-profile__pane"));
  EXPECT_FALSE(actions.viewProfile || actions.block || actions.report || actions.mute || actions.moderate);
  EXPECT_FALSE(muteOf);
}

}  // namespace
}  // namespace lanternby
