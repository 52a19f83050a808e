// The room's social rules on the fake DOM, driven by presence events as the service sends them:
// gestures to the user, to the room and between others; the user's own gestures, their echo and
// throttling; room messages; welcomes, departures and standing up.
#include "room_social.h"

#include <map>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "window_footprint_for_testing.h"

namespace lanternby::social {
namespace {

using presence::incoming::Reacted;
using presence::incoming::RoomMessage;

// Milliseconds. The fake wall clock starts here and serverNow reads that clock, so every cooldown
// in the tests can be written as kNow plus a length.
constexpr double kNow = 1'781'000'000'000;

// Runs RoomSocial against a host made of lambdas instead of a room. Tests put people in occupants,
// call the event methods directly, and read the results from sent, cues, actions and the fake DOM.
class RoomSocialTest : public ::testing::Test {
 protected:
  // The clock is set before make, because the host's serverNow reads it. The three people sit 300
  // apart on one line inside the 1200 wide window.
  void SetUp() override {
    fake.loop.setWallClock(kNow);
    fake.page.setWindowSize({1200, 800});
    occupants["me"] = occupant("me", "Me", {300, 400, 40});
    occupants["ann"] = occupant("ann", "Ann", {600, 400, 40});
    occupants["bo"] = occupant("bo", "Bo", {900, 400, 40});
    make();
  }
  // Can be called again to build a fresh RoomSocial under other conditions. The old one is
  // destroyed first, so two are never mounted in the same body. withPresence and withSafety count
  // only at this moment, while seatedNow, sendWorks and moderator are read by the lambdas on each
  // call and can change later.
  void make(bool withPresence = true) {
    social.reset();
    RoomSocialHost host;
    // Left empty when there is no presence, and RoomSocial then applies a gesture itself instead
    // of waiting for an echo.
    if (withPresence)
      host.react = [this](const std::optional<std::string>& to, const std::string& kind) {
        // A gesture without a recipient is written as "room:hello", one to Ann as "ann:hello". The
        // attempt is recorded even when sendWorks makes it fail.
        sent.push_back(to.value_or("room") + ":" + kind);
        return sendWorks;
      };
    // Tied to the fake loop, so advancing the loop is also what makes cooldowns run out.
    host.serverNow = [this] { return fake.loop.nowMs(); };
    host.accountId = "acc";
    host.roomId = "vale";
    host.ownId = [] { return std::string("me"); };
    host.seated = [this] { return seatedNow; };
    // This and the anchor lookups below read the map on each call, so a test can change a person
    // after make and have it count. An unknown id gives nullopt.
    host.occupant = [this](const std::string& id) -> std::optional<presence::Occupant> {
      auto found = occupants.find(id);
      if (found == occupants.end()) return std::nullopt;
      return found->second.person;
    };
    host.cardAnchor = [this](const std::string& id) -> std::optional<CardAnchor> {
      auto found = occupants.find(id);
      if (found == occupants.end()) return std::nullopt;
      return CardAnchor{found->second.anchor.x, found->second.anchor.y, found->second.anchor.radius, false};
    };
    host.people = {[this](const std::string& id) { return occupants.count(id) != 0; },
                   [this](const std::string& id) -> std::optional<PersonAnchor> {
                     auto found = occupants.find(id);
                     if (found == occupants.end()) return std::nullopt;
                     return found->second.anchor;
                   }};
    host.playReactionCue = [this](const Reacted& r) { cues.push_back(r.fromId + ":" + r.kind); };
    // The key joins person and subject, such as "bo:reactions". With no entry the default verdict
    // applies, so nobody is muted unless a test says so.
    host.mutes = [this](const std::string& id, const std::string& what) {
      auto found = muted.find(id + ":" + what);
      return found == muted.end() ? MuteVerdict{} : found->second;
    };
    if (withSafety) {
      host.mute = [this](const presence::Occupant& p) { actions.push_back("mute:" + p.id); };
      host.block = [this](const presence::Occupant& p) { actions.push_back("block:" + p.id); };
      host.report = [this](const presence::Occupant& p) { actions.push_back("report:" + p.id); };
      // Bo is the fixed example of a muted person, which is what turns his menu item into the edit
      // form.
      host.isMuted = [](const std::string& id) { return id == "bo"; };
      host.canModerate = [this] { return moderator; };
      host.moderate = [this](const presence::Occupant& p, const std::string& kind) {
        actions.push_back(kind + ":" + p.id);
      };
    }
    // RoomSocial gets the address of readiness, which is declared before social and so is
    // destroyed after it.
    social = std::make_unique<RoomSocial>(fake.platform(), &readiness, host);
    social->mount(ui::Element(fake.dom, fake.dom.body()));
  }
  struct Seated {
    presence::Occupant person;
    PersonAnchor anchor;
  };
  // Only the id "me" gets the you flag, matching the host's ownId. The person has been seated for
  // 600000 ms, ten minutes before kNow.
  static Seated occupant(const std::string& id, const std::string& name, PersonAnchor anchor) {
    presence::Occupant person;
    person.id = id;
    person.name = name;
    person.seatId = "seat-" + id;
    person.since = kNow - 600000;
    person.you = id == "me";
    return {person, anchor};
  }
  // Builds the event as it comes from the service. An id that is not in occupants serves as its
  // own name, and the cooldown stays empty, so a test that needs a window sets it afterwards.
  Reacted reaction(const std::string& from, std::optional<std::string> to, const std::string& kind) {
    return {from, occupants.count(from) ? occupants[from].person.name : from, std::nullopt, std::move(to), kind, {}};
  }
  // Leaves out marks still in flight. Those are counted with flightCount, so a gesture from one
  // person to another does not show up here while it flies.
  std::vector<NodeId> marks() { return fake.dom.querySelectorAll(kDocumentTarget, ".mark:not(.mark--flying)"); }
  // Renders the panel for the check and searches below that element only, so it works without an
  // open panel.
  std::vector<std::string> latelyTexts() {
    ui::Element panel = social->lately().render();
    std::vector<std::string> texts;
    for (NodeId row : fake.dom.querySelectorAll(panel.id(), ".lately__what"))
      texts.push_back(fake.dom.visibleText(row));
    return texts;
  }
  // A card with gestures must be open, since the index is not checked. Index 0 is hello, 1 is love
  // and 2 is keep.
  NodeId gestureButton(int index) { return fake.dom.querySelectorAll(kDocumentTarget, ".card__gesture")[index]; }

  FakePlatform fake;
  UpdateReadiness readiness{fake.dom};
  std::map<std::string, Seated> occupants;
  std::map<std::string, MuteVerdict> muted;
  std::unique_ptr<RoomSocial> social;
  std::vector<std::string> sent, cues;
  bool sendWorks = true;
  bool seatedNow = true;
  bool withSafety = false;
  bool moderator = false;
  std::vector<std::string> actions;
};

TEST_F(RoomSocialTest, TheMenuOffersWhatTheSafetyNeighboursGiveAndModerationOnlyToModerators) {
  social->openCard(occupants["ann"].person, true);
  EXPECT_TRUE(fake.dom.getAttribute(fake.dom.querySelector(kDocumentTarget, ".card__more"), "hidden"))
      << "no mute to offer: no menu";
  // Has to be set before make, which decides there whether the host gets its safety callbacks.
  withSafety = true;
  make();
  social->openCard(occupants["bo"].person, true);
  std::vector<NodeId> items = fake.dom.querySelectorAll(kDocumentTarget, ".card__menu-item");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(fake.dom.visibleText(items[0]), "Edit mute…") << "Bo is muted";
  fake.user.click(items[1]);
  EXPECT_EQ(actions, std::vector<std::string>{"block:bo"});
  EXPECT_TRUE(fake.dom.getAttribute(fake.dom.querySelector(kDocumentTarget, ".card"), "hidden").has_value());

  // No rebuild is needed: canModerate is asked again when the next card opens. The menu grows from
  // three items to eight, with the permanent ban last.
  moderator = true;
  social->openCard(occupants["ann"].person, true);
  items = fake.dom.querySelectorAll(kDocumentTarget, ".card__menu-item");
  ASSERT_EQ(items.size(), 8u);
  fake.user.click(items[7]);
  EXPECT_EQ(actions.back(), "permanent-ban:ann");
  social->openCard(occupants["me"].person, true);
  EXPECT_TRUE(fake.dom.getAttribute(fake.dom.querySelector(kDocumentTarget, ".card__more"), "hidden"))
      << "never on the own card";
}

// Ann first gets one of everything she can leave: a mark from the greeting, a flight towards Bo, a
// bubble, Lately entries and an open card. The flight must go although its target stays in the
// room.
TEST_F(RoomSocialTest, RemovingSomeoneAtOnceTakesTheirCardMarksBubbleAndLately) {
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", std::nullopt, "hello"));
  social->reacted(reaction("ann", "bo", "love"));
  social->roomMessage(RoomMessage{"m1", "ann", "Ann", std::nullopt, "hello", kNow});
  social->openCard(occupants["ann"].person, true);
  social->removePerson("ann");
  EXPECT_EQ(social->card().current(), nullptr);
  EXPECT_EQ(social->marks().markCount(), 0u);
  EXPECT_EQ(social->marks().flightCount(), 0u);
  EXPECT_EQ(social->speech().bubbleCount(), 0u);
  EXPECT_TRUE(social->lately().entries().empty());
}

// A gesture to the user does all four things at once: flight, cue, Lately entry and unseen flag.
// The next two tests each take some of them away.
TEST_F(RoomSocialTest, AGestureToMeLandsOverMeIsRememberedAndCallsForAttention) {
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", "me", "love"));
  EXPECT_EQ(social->marks().flightCount(), 1u) << "it flies from Ann to me";
  EXPECT_EQ(cues, std::vector<std::string>{"ann:love"});
  EXPECT_EQ(latelyTexts(), std::vector<std::string>{"Ann loved what you're doing"});
  EXPECT_TRUE(social->lately().hasUnseen());
}

// With no recipient there is nowhere to fly, so the mark stands over the sender at once. The cue
// and the entry remain, but the unseen flag stays off because the greeting was not meant for the
// user alone.
TEST_F(RoomSocialTest, ARoomGreetingShowsWideOverTheSenderAndIsRememberedQuietly) {
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", std::nullopt, "hello"));
  ASSERT_EQ(marks().size(), 1u);
  EXPECT_TRUE(fake.dom.hasClass(marks()[0], "mark--wide"));
  EXPECT_EQ(cues, std::vector<std::string>{"ann:hello"});
  EXPECT_EQ(latelyTexts(), std::vector<std::string>{"Ann said hi to the room"});
  EXPECT_FALSE(social->lately().hasUnseen());
}

TEST_F(RoomSocialTest, AGestureBetweenTwoOthersFliesButIsNotOurs) {
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", "bo", "keep"));
  EXPECT_EQ(social->marks().flightCount(), 1u);
  EXPECT_TRUE(cues.empty());
  EXPECT_TRUE(social->lately().entries().empty());
}

// Three separate gates are tried in turn, each with the others open: being seated, the reactions
// setting, and the mute verdict for the sender.
TEST_F(RoomSocialTest, NotSeatedOrReactionsOffOrMutedMeansNoMarks) {
  seatedNow = false;
  social->reacted(reaction("ann", std::nullopt, "hello"));
  EXPECT_TRUE(marks().empty());
  EXPECT_TRUE(cues.empty());
  seatedNow = true;
  // The first flag is speech and the second is reactions. Both are read from storage while
  // RoomSocial runs, so no rebuild is needed.
  writeRoomActivity(fake.storage, {true, false});
  social->reacted(reaction("ann", std::nullopt, "hello"));
  EXPECT_TRUE(marks().empty());
  writeRoomActivity(fake.storage, {true, true});
  muted["bo:reactions"] = {false, false, false};
  social->reacted(reaction("bo", "me", "love"));
  EXPECT_EQ(social->marks().flightCount(), 0u);
  EXPECT_TRUE(cues.empty() || cues.back() != "bo:love");
  // Looks at senders instead of demanding an empty list, because only Bo's gesture matters to the
  // mute check.
  for (const LatelyEntry& e : social->lately().entries()) EXPECT_NE(*latelyFromId(e), "bo");
}

// The write to storage alone must remove a mark that is already showing; no further event arrives
// to prompt it. The mark appears without youSat, since the host's seated answer is what lets it
// through.
TEST_F(RoomSocialTest, TurningReactionsOffClearsTheMarks) {
  social->reacted(reaction("ann", std::nullopt, "hello"));
  ASSERT_EQ(marks().size(), 1u);
  writeRoomActivity(fake.storage, {true, false});
  EXPECT_TRUE(marks().empty());
}

TEST_F(RoomSocialTest, MyGreetingWaitsForTheEchoThenItsCooldownRefusesASecond) {
  social->openCard(occupants["ann"].person, /*pinned=*/true);
  fake.user.click(gestureButton(0));
  EXPECT_EQ(sent, std::vector<std::string>{"ann:hello"});
  EXPECT_EQ(fake.dom.getAttribute(gestureButton(0), "aria-label"), "say hi, sending");

  Reacted echo = reaction("me", "ann", "hello");
  // The whole window lies ahead of the clock, so the reopened card reads "ready in 1m" for its
  // 60000 ms.
  echo.cooldown = presence::CooldownWindow{kNow, kNow + 60000};
  social->reacted(echo);
  EXPECT_TRUE(fake.dom.getAttribute(fake.dom.querySelector(kDocumentTarget, ".card"), "hidden").has_value())
      << "the card closes after the echo";
  EXPECT_TRUE(social->lately().entries().empty()) << "my own gestures are not remembered";

  social->openCard(occupants["ann"].person, true);
  EXPECT_EQ(fake.dom.getAttribute(gestureButton(0), "aria-label"), "say hi, ready in 1m");
  fake.user.click(gestureButton(0));
  EXPECT_EQ(sent.size(), 1u) << "refused inside the cooldown";
  // Cooldowns are kept per person and kind: hello to Ann is blocked, while love to Ann and,
  // further down, hello to Bo still go out.
  fake.user.click(gestureButton(1));
  EXPECT_EQ(sent.back(), "ann:love") << "another kind is still free";

  social->openCard(occupants["bo"].person, true);
  fake.user.click(gestureButton(0));
  EXPECT_EQ(sent.back(), "bo:hello") << "say hi to someone else is allowed";
}

// The host is asked once and answers false. The button must then drop its pending state, because
// no echo will come to release it.
TEST_F(RoomSocialTest, AGestureThatCannotBeSentStaysReady) {
  sendWorks = false;
  social->openCard(occupants["ann"].person, true);
  fake.user.click(gestureButton(0));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(fake.dom.getAttribute(gestureButton(0), "aria-disabled"));
}

TEST_F(RoomSocialTest, AThrottleStartsTheCooldownTheServiceGives) {
  social->openCard(occupants["ann"].person, true);
  fake.user.click(gestureButton(2));
  // The window began a second ago, so it is 31 s long, but the label counts from now to its end
  // and says 30s.
  social->reactThrottled(std::string("ann"), "keep", {kNow - 1000, kNow + 30000});
  EXPECT_EQ(fake.dom.getAttribute(gestureButton(2), "aria-label"), "keep going, ready in 30s");
  EXPECT_TRUE(social->cooldowns().active("ann", "keep", kNow));

  social->openCard(occupants["me"].person, true);
  // Without a recipient the throttle belongs to the room greeting, whose button is the second
  // action on the user's own card.
  social->reactThrottled(std::nullopt, "hello", {kNow, kNow + 15000});
  NodeId hello = fake.dom.querySelectorAll(kDocumentTarget, ".card__action")[1];
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-label"), "Say hi to the room, ready in 15s");
}

TEST_F(RoomSocialTest, SayingHiToTheRoomFromTheOwnCard) {
  social->openCard(occupants["me"].person, true);
  std::vector<NodeId> actions = fake.dom.querySelectorAll(kDocumentTarget, ".card__action");
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".card__gesture"), 0u) << "no gestures on the own card";
  fake.user.click(actions[1]);
  EXPECT_EQ(sent, std::vector<std::string>{"room:hello"});
  // The 15 s default ends exactly at kNow + 15000: at 14999 the greeting is still blocked, and
  // after advancing 15000 the next sayHi goes out.
  social->reacted(reaction("me", std::nullopt, "hello"));  // an echo without a window: 15 s
  EXPECT_TRUE(social->cooldowns().roomGreeting(kNow + 14999));
  social->sayHi();
  EXPECT_EQ(sent.size(), 1u) << "ignored while its cooldown runs";
  fake.loop.advance(15000);
  social->sayHi();
  EXPECT_EQ(sent.size(), 2u);
}

// With nobody to send to, the click starts the default cooldown and draws the mark straight away.
// The checks sit one millisecond before each end: 60 s for a gesture to a person and 15 s for the
// room greeting.
TEST_F(RoomSocialTest, WithoutPresenceGesturesTakeEffectAtOnce) {
  make(/*withPresence=*/false);
  social->openCard(occupants["ann"].person, true);
  fake.user.click(gestureButton(1));
  EXPECT_TRUE(social->cooldowns().active("ann", "love", kNow + 59999));
  EXPECT_EQ(social->marks().flightCount(), 1u);
  social->sayHi();
  EXPECT_EQ(marks().size(), 1u) << "a wide mark over my own head";
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(marks()[0], ".mark__from")), "You");
  EXPECT_TRUE(social->cooldowns().roomGreeting(kNow + 14999));
}

TEST_F(RoomSocialTest, RoomMessagesBecomeBubblesAndLatelyEntries) {
  social->youSat(occupants["me"].person);
  // The message itself carries no origin, so the "fr" found in the entry must have been looked up
  // from the occupant when the message arrived.
  occupants["ann"].person.origin = "fr";
  social->roomMessage(RoomMessage{"m1", "ann", "Ann", std::nullopt, "<i>hello</i> all", kNow});
  EXPECT_EQ(social->speech().bubbleCount(), 1u);
  ASSERT_EQ(social->lately().entries().size(), 1u);
  const auto& entry = std::get<LatelyMessage>(social->lately().entries()[0]);
  EXPECT_EQ(entry.text, "<i>hello</i> all");
  EXPECT_EQ(entry.person.origin, "fr") << "the sender as they were, for reporting them later";
  EXPECT_TRUE(social->lately().hasUnseen());

  writeRoomActivity(fake.storage, {false, true});
  EXPECT_EQ(social->speech().bubbleCount(), 0u) << "switching speech off clears the bubbles";
  // The speech setting governs bubbles only. This message gets none but still enters Lately, so
  // with m1 and m3 there are three entries at the end.
  social->roomMessage(RoomMessage{"m2", "bo", "Bo", std::nullopt, "quiet", kNow});
  EXPECT_EQ(social->speech().bubbleCount(), 0u);
  social->roomMessage(RoomMessage{"m3", "me", "Me", std::nullopt, "mine", kNow});
  EXPECT_EQ(social->speech().bubbleCount(), 1u) << "my own message always shows";
  EXPECT_EQ(social->lately().entries().size(), 3u);
}

// After a reconnect the service's list replaces what was known: Bo is missing from the occupants
// and named in the second argument.
TEST_F(RoomSocialTest, AWelcomeRestoresCooldownsAndForgetsThoseWhoWent) {
  social->youSat(occupants["me"].person);
  social->reacted(reaction("bo", "me", "keep"));
  social->roomMessage(RoomMessage{"m1", "bo", "Bo", std::nullopt, "bye soon", kNow});
  presence::Cooldowns cooldowns;
  // An entry without a recipient restores the room greeting's cooldown; one with a recipient
  // restores that person's.
  cooldowns.reactions = {{kNow, kNow + 60000, "love", std::string("ann")}, {kNow, kNow + 15000, "hello", std::nullopt}};
  social->welcome({occupants["me"].person, occupants["ann"].person}, {"bo"}, cooldowns);
  EXPECT_TRUE(social->cooldowns().active("ann", "love", kNow));
  EXPECT_TRUE(social->cooldowns().roomGreeting(kNow));
  ASSERT_EQ(social->lately().entries().size(), 1u) << "Bo's gestures go, his words stay";
  EXPECT_TRUE(isLatelyMessage(social->lately().entries()[0]));
}

TEST_F(RoomSocialTest, LeavingClearsThePersonAndStandingUpEndsTheVisit) {
  social->youSat(occupants["me"].person);
  social->roomMessage(RoomMessage{"m1", "ann", "Ann", std::nullopt, "hello", kNow});
  social->reacted(reaction("ann", std::nullopt, "hello"));
  social->openCard(occupants["ann"].person, true);
  // The reason matters. Being blocked removes Ann's words as well as her gestures, whereas in the
  // welcome test Bo's words stay.
  social->left("ann", std::string("blocked"));
  EXPECT_EQ(social->card().current(), nullptr);
  EXPECT_TRUE(social->lately().entries().empty()) << "a blocked person leaves nothing in Lately";
  EXPECT_TRUE(marks().empty());

  social->roomMessage(RoomMessage{"m2", "bo", "Bo", std::nullopt, "hi", kNow});
  // The user's own id ends the visit for everyone's entries, so Bo's message goes although Bo is
  // still seated.
  social->left("me", std::string("stood"));
  EXPECT_TRUE(social->lately().entries().empty());
}

TEST_F(RoomSocialTest, TheLatelyPanelOpensOnlyWhileSeatedAndMarksEverythingSeen) {
  std::vector<bool> dots;
  NodeId button = fake.dom.createElement("button");
  fake.dom.appendChild(fake.dom.body(), button);
  // The fake DOM has no layout, so the rectangle is given by hand. The panel follows from it: left
  // is 100 - 10 = 90, and top is 10 + 36 plus a gap of 10, giving 56.
  fake.dom.setRect(button, {100, 10, 40, 36});
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", "me", "keep"));
  EXPECT_TRUE(social->lately().hasUnseen());
  social->toggleLatelyPanel(ui::Element(fake.dom, button));
  ASSERT_TRUE(social->latelyPanelOpen());
  EXPECT_FALSE(social->lately().hasUnseen());
  NodeId panel = fake.dom.querySelector(kDocumentTarget, ".lately");
  EXPECT_EQ(fake.dom.getStyle(panel, "left"), "90px");
  EXPECT_EQ(fake.dom.getStyle(panel, "top"), "56px");
  // The new row has to appear without reopening, and it counts as seen at once because the user is
  // looking at the panel.
  social->reacted(reaction("bo", "me", "love"));
  EXPECT_EQ(fake.dom.querySelectorAll(kDocumentTarget, ".lately .lately__row").size(), 2u) << "an open panel follows";
  EXPECT_FALSE(social->lately().hasUnseen());
  fake.user.click(fake.dom.body());
  EXPECT_FALSE(social->latelyPanelOpen()) << "a click outside closes it";

  seatedNow = false;
  social->toggleLatelyPanel(ui::Element(fake.dom, button));
  EXPECT_FALSE(social->latelyPanelOpen());
}

TEST_F(RoomSocialTest, OpeningABubbleShowsThatMessageInLately) {
  social->youSat(occupants["me"].person);
  social->roomMessage(RoomMessage{"m1", "ann", "Ann", std::nullopt, "look outside", kNow});
  NodeId bubble = fake.dom.querySelector(kDocumentTarget, ".room-message");
  // The bubble gets its size by hand too, and reposition makes RoomSocial place it again with that
  // size.
  fake.dom.setRect(bubble, {0, 0, 180, 50});
  social->reposition();
  NodeId latelyButton = fake.dom.createElement("button");
  NodeId dot = fake.dom.createElement("span");
  // The button is never passed to RoomSocial here, so it has to be found in the page; the dot
  // inside it is its only distinguishing mark.
  fake.dom.setAttribute(dot, "class", "lately-dot");
  fake.dom.appendChild(latelyButton, dot);
  fake.dom.appendChild(fake.dom.body(), latelyButton);
  fake.dom.setRect(latelyButton, {200, 10, 40, 36});
  fake.dom.focus(bubble);
  fake.user.press("Enter");
  ASSERT_TRUE(social->latelyPanelOpen());
  NodeId panel = fake.dom.querySelector(kDocumentTarget, ".lately");
  EXPECT_EQ(fake.dom.getStyle(panel, "top"), "56px") << "under the top bar's Lately button";
  EXPECT_EQ(fake.dom.getStyle(panel, "left"), "190px");
  NodeId focused = fake.dom.querySelector(kDocumentTarget, ".lately .lately__row--focused");
  EXPECT_EQ(fake.dom.getAttribute(focused, "data-message-id"), "m1");
  EXPECT_FALSE(social->lately().hasUnseen()) << "opening the panel marks it seen";
}

TEST_F(RoomSocialTest, DestroyingItLeavesNothingBehind) {
  // SetUp has already mounted one, so it is destroyed first and the footprint is taken from a
  // window without any RoomSocial.
  social.reset();
  testing::WindowFootprint before = testing::WindowFootprint::of(fake);
  make();
  social->youSat(occupants["me"].person);
  social->reacted(reaction("ann", "me", "love"));
  social->roomMessage(RoomMessage{"m1", "ann", "Ann", std::nullopt, "hello", kNow});
  social->openCard(occupants["ann"].person, true);
  // Opens the panel without a button to anchor it, so that destruction happens with a card, a
  // flight, a bubble and the panel all in place.
  social->toggleLatelyPanel({});
  social.reset();
  testing::expectNothingLeft(fake, before);
  // Anything that held readiness back while the card or panel was open must have let go as well.
  EXPECT_TRUE(readiness.state().ready);
}

}  // namespace
}  // namespace lanternby::social
