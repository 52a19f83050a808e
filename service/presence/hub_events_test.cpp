// Blocks, account changes, moderation outcomes and operator commands.
#include "service/presence/hub_test_support.h"

namespace lanternby::presence::testing {
namespace {

// Drives the hub with events from outside a room's own traffic, such as blocks, account updates,
// bans, revoked sessions, closed places and a stop, and checks the frames connected clients
// receive. The fixture puts ann in seat a and bob in seat b of p1, leaves cy at the door, and
// drains the setup frames, so what a test takes was caused by that test. Tests that alter an
// account edit the directory first and then notify the hub with the id. Steps within a test build
// on each other, so a take in the middle also decides what the next expectation sees.
class EventTest : public HubTest {
 protected:
  EventTest() : ann(join("ann")), bob(join("bob")), cy(join("cy")) {
    seat(ann, "a");
    seat(bob, "b");
    send(cy, {{"t", "hello"}, {"roomId", "p1"}});
    for (Client* c : {&ann, &bob, &cy}) take(*c);
  }
  // The directory entry must be in place before the hub is told, because the notification carries
  // just the two ids and not whether a block was added or lifted. Unblocking uses the same hub
  // call after the entry is gone.
  void block(const std::string& blocker, const std::string& blocked) {
    directory.blocks.insert({blocker, blocked});
    hub->blocksChanged(blocker, blocked);
  }
  Client& ann;
  Client& bob;
  Client& cy;
};

TEST_F(EventTest, ABlockHidesEachFromTheOtherBothWays) {
  block("ann", "bob");
  // A single stored block, ann against bob, has to hide both ways, so the loop checks both
  // viewers. The exact list also fixes the order: the person leaves, their seat is then listed as
  // hidden, and the doorway follows.
  for (auto [viewer, other, seat] : {std::tuple{&ann, "bob", "b"}, std::tuple{&bob, "ann", "a"}}) {
    auto frames = take(*viewer);
    ASSERT_EQ(types(frames), (std::vector<std::string>{"left", "hidden-seats", "doorway"})) << other;
    EXPECT_EQ(frames[0]["id"], other);
    EXPECT_EQ(frames[0]["reason"], "blocked");
    EXPECT_EQ(frames[1]["hiddenSeats"], Json::array({seat}));
  }
  EXPECT_TRUE(take(cy).empty()) << "nobody else notices";

  // From now on: no deltas between them, not in snapshots, their seats refused.
  send(ann, {{"t", "activity"}, {"activity", {{"kind", "read"}, {"source", "manual"}}}});
  send(ann, {{"t", "room-message"}, {"text", "hi"}});
  send(ann, {{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  EXPECT_TRUE(take(bob).empty());
  EXPECT_EQ(types(take(cy)), (std::vector<std::string>{"activity", "room-message", "reacted"}));
  // Naming a blocked person gets the same answer as naming someone who is not seated: a throttle
  // whose window ends at the current time. The reply therefore does not reveal the block.
  send(ann, {{"t", "react"}, {"to", "bob"}, {"kind", "hello"}});
  EXPECT_EQ(takeOne(ann, "react-throttled")["until"], clock.now);
  // Cy greets bob: ann, who blocked bob, does not see it.
  send(cy, {{"t", "sit"}, {"seatId", "c"}, {"activity", {{"kind", "here"}, {"source", "manual"}}}});
  // Drains the frames from cy sitting down, so the next check looks at the gesture alone. The
  // gesture comes from cy, whom ann can see, and is withheld because its target is hidden from
  // her.
  take(ann);
  send(cy, {{"t", "react"}, {"to", "bob"}, {"kind", "hello"}});
  EXPECT_EQ(find(take(ann), "reacted"), nullptr);
  EXPECT_NE(find(take(bob), "reacted"), nullptr);

  // Repeating hello on an open connection yields a new welcome as the first frame. On a fresh
  // connection the authenticated frame comes before it, so the index would be 1.
  send(bob, {{"t", "hello"}, {"roomId", "p1"}});
  Json welcome = take(bob).at(0);
  EXPECT_EQ(welcome["hiddenSeats"], Json::array({"a"}));
  for (auto& occupant : welcome["occupants"]) EXPECT_NE(occupant["id"], "ann");
  send(bob, {{"t", "move"}, {"seatId", "a"}});
  EXPECT_EQ(takeOne(bob, "seat-taken")["seatId"], "a");

  // Ann stands: bob only learns the seat is free again.
  send(ann, {{"t", "stand"}});
  auto frames = take(bob);
  // A left frame would name ann to someone who must not see her. The hidden seat list is resent
  // whole instead, so an empty array is how bob learns that seat a is free.
  EXPECT_EQ(find(frames, "left"), nullptr);
  ASSERT_NE(find(frames, "hidden-seats"), nullptr);
  EXPECT_EQ(find(frames, "hidden-seats")->at("hiddenSeats"), Json::array());
  // ...and sits down again: bob sees the seat taken, not the person.
  send(ann, {{"t", "hello"}, {"roomId", "p1"}});
  send(ann, {{"t", "sit"}, {"seatId", "a"}, {"activity", {{"kind", "here"}, {"source", "manual"}}}});
  frames = take(bob);
  EXPECT_EQ(find(frames, "sat"), nullptr);
  ASSERT_NE(find(frames, "hidden-seats"), nullptr);
  EXPECT_EQ(find(frames, "hidden-seats")->at("hiddenSeats"), Json::array({"a"}));
}

TEST_F(EventTest, TheDoorwayIsFilteredPerViewer) {
  block("cy", "ann");
  take(ann);
  Client& dan = join("dan");
  send(dan, {{"t", "hello"}, {"roomId", "p1"}});
  auto forAnn = take(ann);
  ASSERT_NE(find(forAnn, "doorway"), nullptr);
  for (auto& person : find(forAnn, "doorway")->at("people")) EXPECT_NE(person["id"], "cy");
  auto forBob = take(bob);
  // The door holds cy and dan. Bob has no block and gets both, while ann's copy of the same
  // doorway must lack cy.
  EXPECT_EQ(find(forBob, "doorway")->at("people").size(), 2u);
}

// Lifting a block cannot be told as a delta, because each side missed what the other did
// meanwhile. Both get a full room-state, in which ann again finds two occupants and no hidden
// seats.
TEST_F(EventTest, UnblockingSendsAFreshSnapshotToBoth) {
  block("ann", "bob");
  for (Client* c : {&ann, &bob}) take(*c);
  directory.blocks.clear();
  hub->blocksChanged("ann", "bob");
  Json forAnn = takeOne(ann, "room-state");
  EXPECT_EQ(forAnn["occupants"].size(), 2u);
  EXPECT_EQ(forAnn["hiddenSeats"], Json::array());
  EXPECT_EQ(takeOne(bob, "room-state")["you"], "bob");
  // The directory is the same as at the previous call, so the hub must notice that visibility did
  // not change and send no second snapshot.
  hub->blocksChanged("ann", "bob");
  EXPECT_TRUE(take(ann).empty()) << "nothing changed";
}

TEST_F(EventTest, AccountChangesReachTheAccountAndTheRoom) {
  // A second connection of ann that has not said hello. It must still get the account frame, which
  // goes to the account's connections whether or not they are in a room.
  Client& pill = join("ann");
  take(pill);
  directory.accounts["ann"].displayName = "Annie";
  directory.accounts["ann"].city = "Lisbon";
  hub->accountChanged("ann");
  for (Client* c : {&ann, &pill}) EXPECT_EQ(takeOne(*c, "account")["account"]["displayName"], "Annie");
  // Others in the room see the occupant form of the account, where displayName appears as name and
  // city as place.
  Json updated = takeOne(bob, "updated");
  EXPECT_EQ(updated["occupant"]["name"], "Annie");
  EXPECT_EQ(updated["occupant"]["place"], "Lisbon");
  EXPECT_EQ(take(ann).size(), 0u);

  // A name at the door changes the doorway.
  directory.accounts["cy"].displayName = "Cyrus";
  hub->accountChanged("cy");
  EXPECT_EQ(takeOne(bob, "doorway")["people"][0]["name"], "Cyrus");
  // No expectation follows: the call has to cope with an account that has no connection at all.
  hub->accountChanged("nobody-connected");
}

// An account still in onboarding, without a name, can authenticate and stay connected. Once the
// directory says active and the hub is notified, the same connection can watch the lobby without
// authenticating again.
TEST_F(EventTest, ActivationLetsAWaitingConnectionIn) {
  directory.add("new", "", "onboarding").displayName.reset();
  Client& newcomer = join("new");
  EXPECT_EQ(takeOne(newcomer, "authenticated")["account"]["status"], "onboarding");
  directory.accounts["new"].status = "active";
  directory.accounts["new"].displayName = "Nova";
  hub->accountChanged("new");
  EXPECT_EQ(takeOne(newcomer, "account")["account"]["status"], "active");
  send(newcomer, {{"t", "watch-lobby"}});
  takeOne(newcomer, "lobby");
}

TEST_F(EventTest, BansDeletionsAndResetsStopTheAccountAndFreeItsSeat) {
  struct Case {
    std::function<void()> act;
    const char* frame;
    const char* reason;
  };
  // The record is changed before the hub is told, as the account-banned frame takes its until
  // value from the directory.
  directory.accounts["ann"].status = "temporarily_banned";
  directory.accounts["ann"].banUntil = "2030-01-01T00:00:00.000Z";
  hub->accountBanned("ann");
  Json banned = takeOne(ann, "account-banned");
  EXPECT_EQ(banned["until"], "2030-01-01T00:00:00.000Z");
  EXPECT_EQ(ann.sink.closed, CloseCode::Normal);
  EXPECT_EQ(takeOne(bob, "left")["reason"], "banned");
  EXPECT_EQ(takeOne(cy, "left")["id"], "ann");

  // The directory is left unchanged here, so the deletion has to take effect from the call alone.
  hub->accountDeleted("bob");
  takeOne(bob, "account-deleted");
  EXPECT_EQ(bob.sink.closed, CloseCode::Normal);
  EXPECT_EQ(takeOne(cy, "left")["reason"], "deleted");

  Client& dan = join("dan");
  // Dan takes the seat ann held, which works because her ban freed it at once, with no grace as
  // after a lost connection.
  seat(dan, "a");
  take(cy);
  directory.accounts["dan"].status = "onboarding";
  directory.accounts["dan"].displayName.reset();
  hub->profileReset("dan", {.needsReview = true});
  EXPECT_EQ(takeOne(dan, "profile-reset-required")["account"]["status"], "onboarding");
  EXPECT_EQ(takeOne(cy, "left")["reason"], "profile-reset");

  // A seat freed by a stop is really free.
  send(cy, {{"t", "sit"}, {"seatId", "a"}, {"activity", {{"kind", "here"}, {"source", "manual"}}}});
  takeOne(cy, "you-sat");
}

// A reset that needs no review leaves the connection open. Clearing the activity drops its free
// text and keeps kind and source, so bob sees an update in place rather than a departure.
TEST_F(EventTest, AResetWithoutReviewClearsAndUpdatesInPlace) {
  send(ann, {{"t", "activity"},
             {"activity", {{"kind", "work"}, {"source", "manual"}, {"detail", "secret"}, {"focus", "x"}}}});
  take(ann);
  take(bob);
  // The city is published first, so that its absence from the later update shows that the reset
  // removed it.
  directory.accounts["ann"].city = "Somewhere";
  hub->accountChanged("ann");
  take(ann);
  take(bob);
  directory.accounts["ann"].city.reset();
  hub->profileReset("ann", {.needsReview = false, .activityCleared = true});
  EXPECT_FALSE(ann.sink.closed);
  takeOne(ann, "account");
  Json updated = takeOne(bob, "updated");
  EXPECT_EQ(updated["occupant"]["activity"], Json::parse(R"({"kind":"work","source":"manual"})"));
  EXPECT_FALSE(updated["occupant"].contains("place"));
}

TEST_F(EventTest, RevokedSessionsAskForANewToken) {
  hub->sessionsRevoked("ann");
  takeOne(ann, "auth-required");
  EXPECT_EQ(ann.sink.closed, CloseCode::Normal);
  // Thirty seconds is beyond the 10 s after which an unattended seat pauses but within the 60 s
  // after which it frees. Bob may therefore receive a presence frame, and the check looks just for
  // left.
  advance(30'000);
  EXPECT_EQ(find(take(bob), "left"), nullptr) << "the seat waits for the renewed connection";
}

TEST_F(EventTest, ClosingAPlaceSendsEveryoneAwayAndReopeningListsItAgain) {
  Client& watcher = join("watcher");
  send(watcher, {{"t", "watch-lobby"}});
  take(watcher);
  EXPECT_FALSE(hub->setPlaceOpen("nowhere", false));
  EXPECT_TRUE(hub->setPlaceOpen("p1", false));
  for (Client* c : {&ann, &bob, &cy}) {
    auto frames = take(*c);
    // The list must match exactly: closing a place sends no left frames for the two seated people,
    // since everyone there is sent away together.
    ASSERT_EQ(types(frames), std::vector<std::string>{"room-removed"});
    EXPECT_EQ(frames[0]["roomId"], "p1");
  }
  advance(1'000);
  Json lobby = takeOne(watcher, "lobby");
  ASSERT_EQ(lobby["rooms"].size(), 1u);
  EXPECT_EQ(lobby["rooms"][0]["id"], "p2");
  EXPECT_EQ(hub->stats().seated, 0u);

  advance(1'000);
  hub->setPlaceOpen("p1", true);
  advance(1'000);
  // Several lobby frames may be waiting by now, so the newest is taken. The count of 0 shows that
  // reopening does not bring back the earlier seats.
  Json reopened = take(watcher).back();
  EXPECT_EQ(reopened["rooms"].size(), 2u);
  EXPECT_EQ(reopened["rooms"][0]["count"], 0);
}

TEST_F(EventTest, AStopHandsEveryoneOffThenLetsThemGoQuietlyAndKeepsTheirSeats) {
  hub->beginStop(1000);
  for (Client* c : {&ann, &bob, &cy}) EXPECT_EQ(takeOne(*c, "server-handoff")["retryAfterMs"], 1000);

  // What still arrives is ignored, and those leaving tell nobody: everyone is leaving.
  send(ann, {{"t", "stand"}});
  close(cy);
  close(bob);
  advance(20'000);  // past the pause of an unattended seat
  hub->tick();
  EXPECT_TRUE(take(ann).empty());

  // Both seats are still held, waiting for their owners, for the next process.
  Json saved = Json::parse(hub->exportSeats());
  std::set<std::string> seats;
  for (auto& entry : saved["seats"]) seats.insert(entry["seatId"].get<std::string>());
  EXPECT_EQ(seats, (std::set<std::string>{"a", "b"}));
}

using PlaceHistoryTest = HubTest;

TEST_F(PlaceHistoryTest, TheDaysPeopleSitAreRecordedAlsoWhenANewDayFindsThemSeated) {
  constexpr TimeMs kDayMs = 86'400'000;
  // Example: at noon the remainder is 43,200,000, so the step is 86,400,000 - 43,200,000 - 10,000
  // = 43,190,000 ms, which lands on 23:59:50. The clock must not already be in the last ten
  // seconds of a day, or the step would be negative.
  advance(kDayMs - clock.now % kDayMs - 10'000);  // ten seconds before midnight (UTC)
  Client& ann = join("ann");
  Client& bob = join("bob");
  seat(ann, "a");
  seat(bob, "b", "p2");
  ASSERT_EQ(directory.seated.size(), 2u);  // as they sit down
  directory.seated.clear();

  advance(9'999);
  EXPECT_TRUE(directory.seated.empty());
  advance(1);
  // Collecting pairs in a set makes the check independent of the order in which the hub records
  // the people still seated.
  std::set<std::pair<std::string, std::string>> who;
  for (const auto& day : directory.seated) who.emplace(day.accountId, day.placeId);
  EXPECT_EQ(who, (std::set<std::pair<std::string, std::string>>{{"ann", "p1"}, {"bob", "p2"}}));
  ASSERT_FALSE(directory.seated.empty());
  // The new day's record carries the first millisecond of that day, so its remainder is 0.
  EXPECT_EQ(directory.seated[0].at % kDayMs, 0);

  // A re-seat (a reconnection's replay) is no new arrival.
  directory.seated.clear();
  seat(ann, "a");
  EXPECT_TRUE(directory.seated.empty());
}


// A removed person's lobby shows the place as full for as long as the removal holds, and as open
// again once it is over; nobody else's lobby changes. A removal carried over from the previous
// process counts the same.
TEST_F(EventTest, ARemovalShowsThePlaceFullInTheRemovedPersonsLobbyUntilItEnds) {
  auto fullPlaces = [](const Json& lobby) {
    // A place without the full field counts as open, hence the default of false.
    std::vector<std::string> full;
    for (const Json& room : lobby["rooms"])
      if (room.value("full", false)) full.push_back(room["id"].get<std::string>());
    return full;
  };
  // The newest lobby a client received (counts may have changed meanwhile, too).
  auto lastLobby = [this](Client& client) {
    Json last;
    for (Json& frame : take(client))
      if (frame.value("t", "") == "lobby") last = std::move(frame);
    EXPECT_FALSE(last.is_null()) << "no lobby";
    return last;
  };
  const TimeMs removalMs = HubConfig{}.roomRemovalMs;
  // The removal returns the place the person was taken from. It is ann, the first argument, whose
  // lobby then shows p1 as full.
  ASSERT_EQ(hub->removeFromRoom("ann", "cy"), std::optional<std::string>("p1"));
  send(ann, {{"t", "watch-lobby"}});
  // Watching the lobby leaves bob's seat in p1 unattended, so it can pause and free while the test
  // runs. Such count changes add lobby frames, which is why later checks use the newest one.
  send(bob, {{"t", "watch-lobby"}});
  take(bob);
  auto annFrames = take(ann);
  const Json* annLobby = find(annFrames, "lobby");
  ASSERT_TRUE(annLobby);
  EXPECT_EQ(fullPlaces(*annLobby), std::vector<std::string>{"p1"});

  // With a removal length R, ann's removal ends at R and bob's restored one at R / 2. The steps
  // reach 1,000 ms, then 1,000 + R / 2, then at least R, as the extra second also covers a rounded
  // half.
  hub->restoreRemoval("bob", "p2", clock.now + removalMs / 2);
  advance(1'000);
  EXPECT_EQ(fullPlaces(lastLobby(bob)), std::vector<std::string>{"p2"});
  for (const Json& frame : take(ann))
    if (frame.value("t", "") == "lobby") EXPECT_EQ(fullPlaces(frame), std::vector<std::string>{"p1"});

  advance(removalMs / 2);
  EXPECT_EQ(fullPlaces(lastLobby(bob)), std::vector<std::string>{});
  advance(removalMs / 2);
  EXPECT_EQ(fullPlaces(lastLobby(ann)), std::vector<std::string>{});
  send(ann, {{"t", "hello"}, {"roomId", "p1"}});
  EXPECT_NE(find(take(ann), "welcome"), nullptr) << "the place lets her in again";

  hub->restoreRemoval("cy", "p1", clock.now - 1);  // already over: nothing
  send(cy, {{"t", "watch-lobby"}});
  EXPECT_EQ(fullPlaces(takeOne(cy, "lobby")), std::vector<std::string>{});
}

}  // namespace
}  // namespace lanternby::presence::testing
