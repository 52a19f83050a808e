// What seated people do: activity, presence, screens, gestures and room messages.
#include "service/presence/hub_test_support.h"

namespace lanternby::presence::testing {
namespace {

// Checks what seated people send into a room: activity, presence, shared screens, gestures and
// messages. Each action goes in as a frame from one client, and the test then takes the frames of
// the others to see who was told, what was cleaned and what was refused. Ann and bob are seated in
// p1 while cy stays at the door, so cy hears the room but may not act in it. Time windows are
// tested by moving the clock to one millisecond before the end and then onto it.
class RoomTest : public HubTest {
 protected:
  RoomTest() : ann(join("ann")), bob(join("bob")), cy(join("cy")) {
    seat(ann, "a");
    seat(bob, "b");
    send(cy, {{"t", "hello"}, {"roomId", "p1"}});  // at the door
    for (Client* c : {&ann, &bob, &cy}) take(*c);
  }
  Client& ann;
  Client& bob;
  Client& cy;
};

// Builds a record the hub accepts, so a test can spoil a single field of it. The sample time is a
// parameter because the hub adjusts it.
Json watchingRecord(double sampledAt) {
  return {{"videoId", "SnUBb-FAlCY"}, {"title", "Forest rain"}, {"channel", nullptr}, {"live", false},
          {"playing", true},          {"position", 12.5},       {"rate", 1},          {"sampledAt", sampledAt}};
}

TEST_F(RoomTest, ActivityIsCleanedAndReachesEveryoneIncludingTheSender) {
  send(ann, {{"t", "activity"},
             {"activity", {{"kind", "read"}, {"source", "manual"}, {"detail", "Dune www.x.y"}, {"focus", "f"}}}});
  for (Client* c : {&ann, &bob, &cy}) {
    Json activity = takeOne(*c, "activity");
    EXPECT_EQ(activity["id"], "ann");
    EXPECT_EQ(activity["activity"], Json::parse(R"({"kind":"read","source":"manual","detail":"Dune"})"));
  }
  // An unknown kind and a sender without a seat are both ignored without a reply to the room. The
  // snapshot below still says Dune, so the refused activity did not replace the earlier one.
  send(ann, {{"t", "activity"}, {"activity", {{"kind", "nap"}, {"source", "manual"}}}});
  send(cy, {{"t", "activity"}, {"activity", {{"kind", "read"}, {"source", "manual"}}}});  // not seated
  EXPECT_TRUE(take(bob).empty());
  send(bob, {{"t", "hello"}, {"roomId", "p1"}});
  EXPECT_EQ(take(bob).at(0)["occupants"][0]["activity"]["detail"], "Dune") << "kept for later snapshots";
}

TEST_F(RoomTest, PresenceTakesHereAndAwayOnly) {
  send(ann, {{"t", "presence"}, {"state", "away"}});
  EXPECT_EQ(takeOne(bob, "presence")["state"], "away");
  // Unlike a shared screen, a presence change is also sent back to the person who made it.
  EXPECT_EQ(takeOne(ann, "presence")["id"], "ann");
  for (const char* state : {"pause", "asleep", "away"}) send(ann, {{"t", "presence"}, {"state", state}});
  EXPECT_TRUE(take(bob).empty()) << "pause is the service's; repeats change nothing";
}

TEST_F(RoomTest, WatchingReachesOthersAndLaterSnapshots) {
  // The sample time lies a minute ahead. Left as it is, it would make others work out a playing
  // position from a moment that has not come, so the hub lowers it to its own time.
  send(ann, {{"t", "watching"}, {"watching", watchingRecord(clock.now + 60'000)}});
  EXPECT_TRUE(take(ann).empty()) << "the sender knows what it shares";
  Json seen = takeOne(bob, "watching");
  EXPECT_EQ(seen["id"], "ann");
  EXPECT_EQ(seen["watching"]["sampledAt"], clock.now) << "a future sample time is brought back to now";
  send(cy, {{"t", "hello"}, {"roomId", "p1"}});
  auto first = take(cy);
  ASSERT_NE(find(first, "welcome"), nullptr);
  EXPECT_EQ(find(first, "welcome")->at("occupants")[0]["watching"]["videoId"], "SnUBb-FAlCY");

  Json bad = watchingRecord(0);
  bad["rate"] = 3;
  send(ann, {{"t", "watching"}, {"watching", bad}});
  EXPECT_TRUE(take(bob).empty());
  // Null is the way to stop sharing. Others get a watching frame with a null record, whereas the
  // refused record above sent them nothing.
  send(ann, {{"t", "watching"}, {"watching", nullptr}});
  EXPECT_TRUE(takeOne(bob, "watching")["watching"].is_null());

  // Standing up closes the screen.
  send(ann, {{"t", "watching"}, {"watching", watchingRecord(0)}});
  send(ann, {{"t", "stand"}});
  // Ann returns to the same seat, so the new snapshot has her in it again and a screen kept from
  // before would show.
  seat(ann, "a");
  take(bob);
  send(bob, {{"t", "hello"}, {"roomId", "p1"}});
  auto frames = take(bob);
  const Json* snapshot = find(frames, "welcome");
  ASSERT_NE(snapshot, nullptr);
  for (auto& occupant : (*snapshot)["occupants"]) EXPECT_FALSE(occupant.contains("watching"));
}

TEST_F(RoomTest, DirectedGesturesCarryTheSendersCooldownOnlyToTheSender) {
  TimeMs at = clock.now;
  send(ann, {{"t", "react"}, {"to", "bob"}, {"kind", "love"}});
  Json echo = takeOne(ann, "reacted");
  // Comparing the whole object proves that the window has these two fields and no more. A directed
  // gesture is limited for 60 s from when it was sent.
  EXPECT_EQ(echo["cooldown"],
            Json::parse("{\"startedAt\":" + std::to_string(at) + ",\"until\":" + std::to_string(at + 60'000) + "}"));
  Json received = takeOne(bob, "reacted");
  EXPECT_EQ(received["fromId"], "ann");
  EXPECT_EQ(received["from"], "Name of ann");
  EXPECT_EQ(received["to"], "bob");
  EXPECT_EQ(received["kind"], "love");
  EXPECT_FALSE(received.contains("cooldown"));
  EXPECT_NE(find(take(cy), "reacted"), nullptr) << "the whole room sees it";

  // One millisecond before the window ends. The refused try must report the first window, ending
  // at 60,000, and not start another that would end at 119,999.
  clock.now += 59'999;
  send(ann, {{"t", "react"}, {"to", "bob"}, {"kind", "love"}});
  Json throttled = takeOne(ann, "react-throttled");
  EXPECT_EQ(throttled["to"], "bob");
  EXPECT_EQ(throttled["kind"], "love");
  EXPECT_EQ(throttled["startedAt"], at);
  EXPECT_EQ(throttled["until"], at + 60'000);
  EXPECT_TRUE(take(bob).empty());
  send(ann, {{"t", "react"}, {"to", "bob"}, {"kind", "keep"}});
  takeOne(ann, "reacted");  // another kind has its own window
  Client& second = join("ann");
  send(second, {{"t", "hello"}, {"roomId", "p1"}});
  // A new connection gets the authenticated frame first, so the welcome is at index 1. It lists
  // two windows, love with 1 ms left and keep just begun, which shows that cooldowns belong to the
  // account and not to the connection.
  Json welcome = take(second).at(1);
  EXPECT_EQ(welcome["cooldowns"]["reactions"].size(), 2u);
  // The clock is now exactly at the end of the window, and the gesture goes through: the end
  // itself is no longer throttled.
  clock.now += 1;
  send(ann, {{"t", "react"}, {"to", "bob"}, {"kind", "love"}});
  takeOne(ann, "reacted");
}

TEST_F(RoomTest, RoomGesturesHaveAFifteenSecondWindow) {
  send(ann, {{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  Json echo = takeOne(ann, "reacted");
  EXPECT_TRUE(echo["to"].is_null());
  EXPECT_EQ(echo["cooldown"]["until"], clock.now + 15'000);
  // The window is kept per kind for the room as well, so bye passes at the same instant as hello.
  send(ann, {{"t", "react"}, {"to", nullptr}, {"kind", "bye"}});
  EXPECT_EQ(takeOne(ann, "reacted")["kind"], "bye");
  clock.now += 14'999;
  send(ann, {{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  EXPECT_TRUE(takeOne(ann, "react-throttled")["to"].is_null());
}

TEST_F(RoomTest, OtherRefusedGesturesGetAnEmptyWindow) {
  struct Case {
    Client* from;
    Json to;
    const char* kind;
  };
  Case cases[] = {
      {&ann, "ann", "hello"},                                                  // oneself
      {&ann, "cy", "hello"},                                                   // not seated
      {&ann, "nobody", "love"}, {&ann, "bob", "bye"},                          // bye only to the room
      {&ann, nullptr, "love"},                                                 // love only to a person
      {&ann, 5, "hello"},       {&ann, "bob", "wave"}, {&cy, "bob", "hello"},  // the sender is not seated
  };
  for (auto& c : cases) {
    send(*c.from, {{"t", "react"}, {"to", c.to}, {"kind", c.kind}});
    auto frames = take(*c.from);
    ASSERT_EQ(types(frames), std::vector<std::string>{"react-throttled"}) << c.to.dump() << " " << c.kind;
    // A window that starts and ends now tells the client that the gesture did not happen without
    // making it wait. A real cooldown has an end in the future.
    EXPECT_EQ(frames[0]["startedAt"], clock.now);
    EXPECT_EQ(frames[0]["until"], clock.now);
  }
  EXPECT_TRUE(take(bob).empty());
}

TEST_F(RoomTest, RoomMessagesEchoThrottleAndAreKept) {
  send(ann, {{"t", "room-message"}, {"text", "  hello all  "}});
  Json echo = takeOne(ann, "room-message");
  EXPECT_EQ(echo["text"], "hello all");
  EXPECT_EQ(echo["fromId"], "ann");
  EXPECT_EQ(echo["at"], clock.now);
  // The hub makes the id, 36 characters long, and gives sender and listeners the same one. The
  // text is trimmed before it is sent and stored.
  EXPECT_EQ(echo["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(takeOne(bob, "room-message")["id"], echo["id"]);
  EXPECT_NE(find(take(cy), "room-message"), nullptr) << "the door hears the room";
  ASSERT_EQ(directory.messages.size(), 1u);
  EXPECT_EQ(directory.messages[0].placeId, "p1");
  EXPECT_EQ(directory.messages[0].text, "hello all");

  TimeMs at = clock.now;
  // The window is 5 s. At 4,000 ms the message is refused with the original start and end, and at
  // 5,000 ms the next one is accepted.
  clock.now += 4'000;
  send(ann, {{"t", "room-message"}, {"text", "again"}});
  Json throttled = takeOne(ann, "room-message-throttled");
  EXPECT_EQ(throttled["startedAt"], at);
  EXPECT_EQ(throttled["until"], at + 5'000);
  clock.now += 1'000;
  send(ann, {{"t", "room-message"}, {"text", "again"}});
  takeOne(ann, "room-message");
}

TEST_F(RoomTest, RoomMessageRefusals) {
  struct Case {
    Client* from;
    Json text;
    const char* reason;
  };
  // The length limit lies between these values: 201 characters are refused here and 200 are
  // accepted below. Text of blanks alone is empty after trimming, and a control character spoils
  // the message instead of being removed.
  Case cases[] = {
      {&ann, "   ", "invalid-message"}, {&ann, std::string(201, 'x'), "invalid-message"},
      {&ann, 42, "invalid-message"},    {&ann, "bell\a", "invalid-message"},
      {&cy, "hi", "not-seated"},
  };
  for (auto& c : cases) {
    send(*c.from, {{"t", "room-message"}, {"text", c.text}});
    EXPECT_EQ(takeOne(*c.from, "room-message-rejected")["reason"], c.reason) << c.text.dump();
  }
  EXPECT_TRUE(take(bob).empty());
  send(ann, {{"t", "room-message"}, {"text", std::string(200, 'x')}});
  takeOne(ann, "room-message");  // refusals did not start the throttle

  // The mute lives in the account record, so the hub has to be told to read it. Its end needs no
  // second notice: the hub compares the time with the clock, and one hour later, at the exact end,
  // bob may write again.
  directory.accounts["bob"].roomMessagesMutedUntilMs = clock.now + 3'600'000;
  hub->accountChanged("bob");
  take(bob);
  send(bob, {{"t", "room-message"}, {"text", "hi"}});
  takeOne(bob, "room-message-muted");
  clock.now += 3'600'000;
  send(bob, {{"t", "room-message"}, {"text", "hi"}});
  takeOne(bob, "room-message");
}

}  // namespace
}  // namespace lanternby::presence::testing
