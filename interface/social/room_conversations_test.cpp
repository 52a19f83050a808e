/*
 * Runs a whole RoomConversations in a fake page: the tests type, click and move the pointer, feed
 * in presence events and service replies, then read the result from the page, the window and the
 * fixture's records. The fixture plays the part of the room view. Its callbacks capture the
 * fixture itself, so each test declares it before the object it makes and the object goes first.
 */
#include "room_conversations.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "scripted_conversations_for_testing.h"

namespace lanternby::social {
namespace {

using testing::ScriptedConversations;
using ui::Element;

constexpr char kMe[] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr char kWren[] = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr char kStranger[] = "11111111-2222-4333-8444-555555555555";

presence::incoming::RoomMessage said(std::string id, std::string from, std::string text) {
  presence::incoming::RoomMessage m;
  m.id = std::move(id);
  // Copied, not moved, because the next line still reads `from`. Senders other than kMe are called
  // "Wren", the stranger too.
  m.fromId = from;
  m.from = from == kMe ? "Rowan" : "Wren";
  m.text = std::move(text);
  m.at = 1000;
  return m;
}

struct TalkFixture {
  TalkFixture() {
    fake.page.setWindowSize({1280, 800});
    fake.page.setMedia(kFloatingQuery, true);
  }
  std::unique_ptr<RoomConversations> make(bool withService = true) {
    RoomConversationsOptions o;
    o.placeId = "reading-room";
    o.roomName = "Reading Room";
    o.conversations = withService ? &service : nullptr;
    // Previews have neither a service nor a channel; with sendToRoom empty the words are echoed
    // locally.
    if (withService)
      o.sendToRoom = [this](const std::string& text) {
        // Recorded before the result is known, so refused sends count too.
        toRoom.push_back(text);
        return channelOpen;
      };
    o.now = [this] { return fake.loop.nowMs(); };
    // The user is present throughout, Wren while wrenHere holds, and kStranger not at all.
    o.occupant = [this](const std::string& id) -> std::optional<PersonRef> {
      if (id == kMe) return PersonRef{kMe, "Rowan", std::nullopt};
      if (id == kWren && wrenHere) return PersonRef{kWren, "Wren", std::nullopt};
      return std::nullopt;
    };
    o.others = [this] {
      return wrenHere ? std::vector<PersonRef>{{kWren, "Wren", std::nullopt}} : std::vector<PersonRef>{};
    };
    o.showSpeech = [this](const RoomFeedEntry& entry, bool other) {
      speech.push_back(entry.text + (other ? " (other)" : " (mine)"));
    };
    o.playMessageCue = [this](const std::string&) { ++cues; };
    o.onUnreadChange = [this](bool unread) { this->unread = unread; };
    auto talk = std::make_unique<RoomConversations>(fake.platform(), readiness, std::move(o));
    talk->setSelf({kMe, "Rowan", std::nullopt});
    return talk;
  }
  // Looks the element up afresh, so tests see the page as it is now; without a match the Element
  // tests false.
  Element q(std::string_view selector) { return Element(fake.dom, fake.dom.querySelector(kDocumentTarget, selector)); }
  void typeAndSend(std::string_view text) {
    Element input = q(".conversation-composer__input");
    input.focus();
    fake.user.typeInto(input.id(), text);
    fake.user.press("Enter");
  }
  // Two pointer moves far apart; after sitting, the tests expect the window to be open once this
  // has run.
  void wake() {
    fake.user.pointerMove(fake.dom.body(), {.x = 900, .y = 100});
    fake.user.pointerMove(fake.dom.body(), {.x = 100, .y = 600});
  }

  FakePlatform fake;
  UpdateReadiness readiness{fake.dom};
  ScriptedConversations service;
  bool channelOpen = true;
  bool wrenHere = true;
  bool unread = false;
  int cues = 0;
  std::vector<std::string> toRoom, speech;
};

TEST(RoomConversations, SpeakingToTheRoomRoundTrip) {
  TalkFixture f;
  auto talk = f.make();
  EXPECT_TRUE(f.q(".conversation-feed--empty")) << "nothing to say before sitting";
  talk->seated();
  f.wake();
  ASSERT_TRUE(talk->window().open());
  f.typeAndSend("good morning");
  EXPECT_EQ(f.toRoom, std::vector<std::string>{"good morning"});
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Sending…");
  EXPECT_EQ(f.readiness.state().blockers, std::vector<std::string>{"room-composer"}) << "writing holds updates back";

  talk->roomMessage(said("a1b2c3d4-0000-4000-8000-000000000001", kMe, "good morning"));
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "");
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "");
  EXPECT_EQ(f.speech, std::vector<std::string>{"good morning (mine)"});
  EXPECT_EQ(f.cues, 0) << "no cue for one's own words";
  EXPECT_FALSE(f.fake.storage.has(roomDraftKey("reading-room")));

  talk->roomMessage(said("a1b2c3d4-0000-4000-8000-000000000002", kWren, "morning <3"));
  EXPECT_EQ(f.cues, 1);
  auto rows = f.fake.dom.querySelectorAll(kDocumentTarget, ".conversation-feed__message");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(Element(f.fake.dom, rows[1]).text().find("morning <3"), std::string::npos);

  talk->roomMessage(said("a1b2c3d4-0000-4000-8000-000000000003", kStranger, "who?"));
  EXPECT_EQ(f.fake.dom.querySelectorAll(kDocumentTarget, ".conversation-feed__message").size(), 2u)
      << "words from someone not in the room are dropped";
  // Wren's one entry goes and the user's own stays, so two rows become one.
  talk->forget(kWren);
  EXPECT_EQ(f.fake.dom.querySelectorAll(kDocumentTarget, ".conversation-feed__message").size(), 1u);
}

TEST(RoomConversations, ThrottleAndReconnectingKeepTheWords) {
  TalkFixture f;
  auto talk = f.make();
  talk->seated();
  f.wake();
  f.channelOpen = false;
  f.typeAndSend("are you there");
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "The room is reconnecting. Your words are still here.");
  f.channelOpen = true;
  // The refused words stayed in the composer, so Enter alone sends them again. toRoom then holds
  // both tries.
  f.fake.user.press("Enter");
  EXPECT_EQ(f.toRoom.size(), 2u);
  // 200 ms are left, shown as a whole second: the countdown rounds up.
  talk->roomMessageThrottled(f.fake.loop.nowMs() + 200);
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Ready in 1s");
  EXPECT_FALSE(f.q(".conversation-composer__send").attr("disabled")) << "sending ended";
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "are you there");
  talk->roomMessageRejected("moderator-muted");
  EXPECT_EQ(f.q(".conversation-composer__status").text(),
            "Room messages are temporarily unavailable for this account.");

  // The old object goes first, since its destructor keeps the unsent words; the new one finds them
  // again through the same place id and storage.
  talk.reset();
  auto again = f.make();
  EXPECT_EQ(again->speech().state().draft, "are you there") << "the unsent words survive the room";
}

TEST(RoomConversations, StandingDropsPendingSpeechAndContacts) {
  TalkFixture f;
  auto talk = f.make();
  talk->seated();
  // seated() has armed the 40 ms debounce; the load goes out when it has passed.
  f.fake.loop.advance(kContactsRefreshDebounceMs);
  ASSERT_EQ(f.service.waiting("list"), 1u) << "sitting loads the conversations";
  Contact wren;
  wren.id = kWren;
  wren.conversationId = "c1";
  wren.name = "Wren";
  f.service.answerList(ContactList{{wren}});
  EXPECT_TRUE(f.q(".conversation-rail__destination--person"));

  talk->conversationsChanged();
  f.fake.loop.advance(kContactsRefreshDebounceMs);
  // The second load is already with the service when the user stands, so its reply comes too late.
  talk->stood();
  f.service.answerList(ContactList{{wren}});
  EXPECT_FALSE(f.q(".conversation-rail__destination--person")) << "a load that finishes after standing is dropped";
  EXPECT_TRUE(f.q(".conversation-composer").attr("hidden"));
  // Wren is still an occupant, so it is the seat check that silences this.
  talk->roomMessage(said("a1b2c3d4-0000-4000-8000-000000000002", kWren, "bye"));
  EXPECT_TRUE(f.speech.empty()) << "nothing is heard while standing";
}

TEST(RoomConversations, StartingAndAnsweringPrivateConversations) {
  TalkFixture f;
  auto talk = f.make();
  talk->seated();
  f.fake.loop.advance(kContactsRefreshDebounceMs);
  f.service.answerList(ContactList{});
  // The list came back empty, so the contact is made from the occupant's name before the
  // conversation opens.
  talk->startDirect(kWren);
  EXPECT_EQ(talk->window().context(), kWren);
  EXPECT_TRUE(talk->window().open());
  f.typeAndSend("hello Wren");
  ASSERT_EQ(f.service.count("send"), 1u);
  Contact sent;
  sent.id = kWren;
  sent.conversationId = "c1";
  sent.name = "Wren";
  sent.waiting = true;
  sent.messages = {{"m1", true, "hello Wren", 2000}};
  f.service.answerSend(sent);
  EXPECT_EQ(f.q(".conversation-direct__waiting").text(), "Waiting for Wren to accept.");

  Contact request;
  // The stranger is not in the room, so this contact can arrive by the list but startDirect could
  // not create it.
  request.id = kStranger;
  request.conversationId = "c2";
  request.name = "Moss";
  request.request = ContactRequest{"m9", "hi there", 5, std::nullopt};
  talk->conversationsChanged();
  f.fake.loop.advance(kContactsRefreshDebounceMs);
  // A list replaces the former one whole, so the contact already written to is included.
  f.service.answerList(ContactList{{sent, request}});
  talk->window().openDirect(kStranger);
  EXPECT_EQ(f.fake.dom.querySelectorAll(kDocumentTarget, ".conversation-request__quiet-action").size(), 1u)
      << "Block only: no report flow takes a Report yet";
  f.fake.user.click(f.q(".conversation-request__accept").id());
  ASSERT_EQ(f.service.calls().back().text, "accept");
  Contact accepted = request;
  accepted.request.reset();
  accepted.accepted = true;
  accepted.messages = {{"m9", false, "hi there", 5}};
  f.service.answerAnswer(std::optional<Contact>(accepted));
  // The answer callback got a contact and opened it again; with none it would have gone to the
  // room.
  EXPECT_EQ(talk->window().context(), kStranger);
  EXPECT_EQ(f.q(".conversation-lens").attr("data-context"), std::optional<std::string>("direct"));

  f.fake.user.click(f.q(".conversation-lens__title--button").id());
  f.fake.user.click(f.q(".conversation-rail__destination--room").id());
  EXPECT_EQ(talk->window().context(), "room");
}

TEST(RoomConversations, PreviewEchoesLocallyAndDestroyLeavesNothing) {
  TalkFixture f;
  // Baselines are taken after a collection and before the object exists, so garbage from the setup
  // is not counted.
  f.fake.dom.collectGarbage();
  std::size_t nodes = f.fake.dom.liveNodeCount();
  std::size_t listeners = f.fake.dom.listenerCount();
  std::size_t timers = f.fake.loop.pendingTimers();
  auto talk = f.make(false);
  talk->seated();
  f.wake();
  f.typeAndSend("just me here");
  // Runs the zero-delay timer that carries the local echo.
  f.fake.loop.runTasks();
  EXPECT_EQ(f.speech, std::vector<std::string>{"just me here (mine)"});
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "");
  talk.reset();
  EXPECT_TRUE(f.readiness.state().ready);
  // Detached nodes count until collected, so a second collection comes before the comparison with
  // the baseline.
  f.fake.dom.collectGarbage();
  EXPECT_EQ(f.fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(f.fake.dom.listenerCount(), listeners);
  EXPECT_EQ(f.fake.loop.pendingTimers(), timers);
}

}  // namespace
}  // namespace lanternby::social
