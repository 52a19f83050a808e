// Sitting, moving, standing, and seats held for their owners.
#include "service/presence/hub_test_support.h"

namespace lanternby::presence::testing {
namespace {

using SeatTest = HubTest;

// Follows a seat through its life: taken, replayed, moved, given up, held while its owner is away,
// and carried over a restart. Clients say hello to enter a room and then sit, so the order of
// frames matters, and so does the order in which connections open and close. A seat belongs to the
// account, not to a connection, which is why several tests open two clients for one person. An
// unattended seat pauses after 10 s and frees after 60 s, or 5 s after a closing page, and tests
// step the clock to each side of these limits.
Json sitFrame(const std::string& seatId, const std::string& presence = "here", const std::string& detail = "") {
  Json activity = {{"kind", "work"}, {"source", "manual"}};
  if (!detail.empty()) activity["detail"] = detail;
  return {{"t", "sit"}, {"seatId", seatId}, {"activity", activity}, {"presence", presence}};
}

// The zone is given with hello and not with sit, yet it appears on the occupant later, so the hub
// has to remember it for the connection.
Json hello(const std::string& placeId = "p1") {
  return {{"t", "hello"}, {"roomId", placeId}, {"zone", "Europe/Lisbon"}};
}

TEST_F(SeatTest, SittingTellsTheSenderTheRoomTheOwnPillAndTheLobby) {
  // The account is prepared before anyone joins. Joining keeps it as it is, so the name seen below
  // is Ann and not the \"Name of\" form bob gets.
  directory.add("ann", "Ann").country = "pt";
  directory.accounts["ann"].avatarUrl = "/v1/avatars/ann-1.jpg";
  Client& room = join("ann");
  Client& pill = join("ann");
  Client& bob = join("bob");
  Client& watcher = join("watcher");
  for (Client* c : {&pill, &bob}) send(*c, hello());
  send(watcher, {{"t", "watch-lobby"}});
  send(room, hello());
  for (Client* c : {&room, &pill, &bob, &watcher}) take(*c);

  send(room, sitFrame("b", "here", "the   report"));
  auto own = take(room);
  // The sender gets you-sat in place of the sat frame others receive. The doorway follows because
  // ann has moved from the door to a seat.
  ASSERT_EQ(types(own), (std::vector<std::string>{"you-sat", "doorway"}));
  Json occupant = own[0]["occupant"];
  EXPECT_EQ(occupant["id"], "ann");
  EXPECT_EQ(occupant["name"], "Ann");
  EXPECT_EQ(occupant["seatId"], "b");
  EXPECT_EQ(occupant["since"], clock.now);
  EXPECT_EQ(occupant["activity"]["detail"], "the report");
  EXPECT_EQ(occupant["presence"], "here");
  EXPECT_EQ(occupant["zone"], "Europe/Lisbon");
  EXPECT_EQ(occupant["origin"], "pt");
  EXPECT_EQ(occupant["avatarUrl"], "/v1/avatars/ann-1.jpg");
  EXPECT_EQ(occupant["you"], true);

  // The other connection of the same account gets the ordinary sat frame, marked with you. Bob's
  // copy must lack the field altogether rather than hold false.
  Json pillSat = takeOne(pill, "sat");
  EXPECT_EQ(pillSat["occupant"]["you"], true) << "copies for the same account are marked";
  Json bobSat = takeOne(bob, "sat");
  EXPECT_FALSE(bobSat["occupant"].contains("you"));
  EXPECT_EQ(takeOne(watcher, "lobby")["rooms"][0]["count"], 1);

  // The door now holds only bob (ann sits; her pill is her).
  send(bob, hello());
  EXPECT_EQ(take(bob).at(1)["people"], Json::parse(R"([{"id":"bob","name":"Name of bob"}])"));
}

TEST_F(SeatTest, EveryRefusedSitIsSeatTaken) {
  Client& bob = join("bob");
  seat(bob, "a");
  Client& ann = join("ann");
  // Sent before hello, so the connection has no room in which to look for the seat. The refusal
  // still names the seat asked for.
  send(ann, {{"t", "sit"}, {"seatId", "b"}, {"activity", {{"kind", "work"}, {"source", "manual"}}}});
  EXPECT_EQ(takeOne(ann, "seat-taken")["seatId"], "b") << "no room scope yet";
  send(ann, hello());
  take(ann);
  const Json refused[] = {
      sitFrame("a"),                                                                           // taken
      sitFrame("zz"),                                                                          // not a seat of the room
      {{"t", "sit"}, {"seatId", "b"}, {"activity", {{"kind", "nap"}, {"source", "manual"}}}},  // bad activity
      {{"t", "sit"}, {"seatId", "b"}},                                                         // no activity
      {{"t", "sit"}, {"seatId", 3}, {"activity", {{"kind", "work"}, {"source", "manual"}}}},
  };
  for (auto& frame : refused) {
    send(ann, frame);
    auto frames = take(ann);
    ASSERT_EQ(types(frames), std::vector<std::string>{"seat-taken"}) << frame.dump();
    // A seatId that is not a string is answered with an empty one. Each entry in the list must
    // contain the key, because reading a missing key from a constant JSON object is undefined
    // behaviour.
    EXPECT_EQ(frames[0]["seatId"], frame["seatId"].is_string() ? frame["seatId"] : Json("")) << frame.dump();
  }
  EXPECT_TRUE(find(take(bob), "sat") == nullptr);
}

// A client that reconnects repeats its sit. The hub compares it with the seat the account already
// holds: no difference is silent to others, a new presence is an update, and a new seat is a move.
// In the first two cases the test checks that since keeps its old value.
TEST_F(SeatTest, AReplayedSitIsAReseatNotAnArrival) {
  Client& ann = join("ann");
  seat(ann, "a");
  TimeMs since = clock.now;
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  take(ann);
  clock.now += 5'000;

  send(ann, sitFrame("a"));  // unchanged
  EXPECT_EQ(takeOne(ann, "you-sat")["occupant"]["since"], since);
  EXPECT_TRUE(take(bob).empty());

  send(ann, sitFrame("a", "away"));
  take(ann);
  Json updated = takeOne(bob, "updated");
  EXPECT_EQ(updated["occupant"]["presence"], "away");
  EXPECT_EQ(updated["occupant"]["since"], since);

  send(ann, sitFrame("c", "away"));  // another seat of the same room: a move without cooldown
  EXPECT_EQ(takeOne(ann, "you-sat")["occupant"]["seatId"], "c");
  auto frames = take(bob);
  ASSERT_EQ(types(frames), std::vector<std::string>{"moved"});
  EXPECT_EQ(frames[0]["seatId"], "c");
  send(ann, {{"t", "move"}, {"seatId", "b"}});
  EXPECT_EQ(takeOne(ann, "you-moved")["seatId"], "b") << "a re-seat starts no move cooldown";
}

// Sitting in p2 through a second connection gives up the seat in p1, so one account cannot fill
// two places. The first connection stays open and gets the left frame about its own account.
TEST_F(SeatTest, AnAccountHoldsOneSeatAcrossAllPlaces) {
  Client& ann = join("ann");
  seat(ann, "a", "p1");
  Client& bob = join("bob");
  send(bob, hello("p1"));
  take(bob);
  Client& other = join("ann");
  seat(other, "b", "p2");
  Json left = takeOne(bob, "left");
  EXPECT_EQ(left["id"], "ann");
  EXPECT_EQ(left["reason"], "moved-place");
  send(bob, hello("p1"));
  EXPECT_EQ(take(bob).at(0)["occupants"], Json::array());
  EXPECT_EQ(find(take(ann), "left")->at("id"), "ann") << "the first window learns it stood there";
}

TEST_F(SeatTest, MovesHaveACooldownAndClearRefusals) {
  Client& ann = join("ann");
  send(ann, hello());
  send(ann, {{"t", "move"}, {"seatId", "b"}});
  // Someone without a seat has no cooldown to wait for, so the end is 0, a time long past.
  EXPECT_EQ(takeOne(ann, "move-throttled")["until"], 0) << "not seated";

  send(ann, sitFrame("a"));
  Client& bob = join("bob");
  seat(bob, "c");
  take(ann);
  TimeMs start = clock.now;
  send(ann, {{"t", "move"}, {"seatId", "b"}});
  Json moved = takeOne(ann, "you-moved");
  EXPECT_EQ(moved["seatId"], "b");
  EXPECT_EQ(moved["cooldownStartedAt"], start);
  EXPECT_EQ(moved["nextMoveAt"], start + 30'000);
  Json seen = takeOne(bob, "moved");
  EXPECT_EQ(seen["id"], "ann");
  EXPECT_EQ(seen["seatId"], "b");

  // The move cooldown has just begun, yet the answer is seat-taken: whether the seat can be had is
  // checked before the cooldown. The same holds for a seat that does not exist.
  send(ann, {{"t", "move"}, {"seatId", "c"}});
  EXPECT_EQ(takeOne(ann, "seat-taken")["seatId"], "c");
  send(ann, {{"t", "move"}, {"seatId", "nope"}});
  EXPECT_EQ(takeOne(ann, "seat-taken")["seatId"], "nope");
  clock.now += 10'000;
  // Seat a is free and 10 s of the 30 s have gone, so the cooldown is now the reason, and it still
  // ends at the original time.
  send(ann, {{"t", "move"}, {"seatId", "a"}});
  EXPECT_EQ(takeOne(ann, "move-throttled")["until"], start + 30'000);
  send(ann, {{"t", "move"}, {"seatId", "b"}});
  Json same = takeOne(ann, "you-moved");
  EXPECT_EQ(same["nextMoveAt"], start + 30'000) << "the same seat keeps showing the running cooldown";

  // A new connection of the account sees the window in its welcome.
  Client& again = join("ann");
  send(again, hello());
  // The authenticated frame is at index 0 and the welcome at 1. The cooldown is the account's, so
  // opening another connection does not get round it.
  Json welcome = take(again).at(1);
  EXPECT_EQ(welcome["cooldowns"]["move"]["until"], start + 30'000);

  clock.now = start + 30'000;
  send(ann, {{"t", "move"}, {"seatId", "a"}});
  EXPECT_EQ(takeOne(ann, "you-moved")["seatId"], "a");
}

TEST_F(SeatTest, StandFreesTheAccountsSeatFromAnyOfItsConnections) {
  Client& room = join("ann");
  seat(room, "a");
  Client& pill = join("ann");
  send(pill, hello());
  Client& bob = join("bob");
  send(bob, hello());
  for (Client* c : {&room, &pill, &bob}) take(*c);

  // The stand comes from a connection that did not take the seat. It frees the account's seat all
  // the same, and the connection that sat down learns of it through a left frame.
  send(pill, {{"t", "stand"}});  // the pill's stand on quit
  auto frames = take(pill);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0]["t"], "stood");
  EXPECT_EQ(frames[0]["roomId"], "p1");
  Json left = takeOne(bob, "left");
  EXPECT_EQ(left["reason"], "stood");
  EXPECT_NE(find(take(room), "left"), nullptr);

  send(pill, {{"t", "stand"}});
  // Standing is answered even when there is nothing to free, so a client can repeat it without
  // harm.
  EXPECT_EQ(take(pill).at(0)["t"], "stood") << "stood even when nothing was seated";
  Client& fresh = join("cy");
  send(fresh, {{"t", "stand"}});
  EXPECT_EQ(take(fresh).back()["roomId"], "") << "no hello yet";
}

TEST_F(SeatTest, StandAppliesToTheLastHelloEvenWhenRefused) {
  Client& ann = join("ann");
  seat(ann, "a");
  // The refused hello still becomes the connection's current room. The stand that follows is
  // answered for nowhere and must leave the seat in p1 alone; after a hello to p1 the same frame
  // frees it.
  send(ann, hello("nowhere"));
  send(ann, {{"t", "stand"}});
  EXPECT_EQ(take(ann).back()["roomId"], "nowhere");
  Client& bob = join("bob");
  send(bob, hello());
  EXPECT_EQ(take(bob).at(1)["occupants"].size(), 1u) << "ann still sits in p1";
  send(ann, hello("p1"));
  send(ann, {{"t", "stand"}});
  EXPECT_EQ(takeOne(bob, "left")["id"], "ann");
}

// --- seats held for their owners ---

TEST_F(SeatTest, AReconnectionWithinTheGraceReturnsToTheSeatUnseen) {
  Client& ann = join("ann");
  seat(ann, "b");
  TimeMs since = clock.now;
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);

  close(ann);
  // Eight seconds is short of the 10 s at which others would see a pause, so the drop stays
  // unnoticed.
  advance(8'000);
  EXPECT_TRUE(take(bob).empty()) << "a short drop changes nothing anyone sees";

  Client& back = join("ann");
  send(back, hello());
  send(back, sitFrame("b"));
  auto frames = take(back);
  ASSERT_EQ(types(frames), (std::vector<std::string>{"authenticated", "welcome", "doorway", "you-sat"}));
  // The seat is in the welcome before the client has sent its sit, so the replay below finds it
  // and keeps the original since.
  EXPECT_EQ(frames[1]["occupants"][0]["you"], true);
  EXPECT_EQ(frames[3]["occupant"]["since"], since);
  // Far beyond the 60 s grace: the wait begun by the lost connection must have been called off by
  // the return.
  advance(120'000);
  EXPECT_TRUE(take(bob).empty()) << "no left, no sat, no doorway";
}

TEST_F(SeatTest, AnUnattendedSeatPausesThenFrees) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  Client& watcher = join("watcher");
  send(bob, hello());
  send(watcher, {{"t", "watch-lobby"}});
  take(bob);
  take(watcher);

  close(ann);
  // Counted from the close, the pause comes at 10,000 ms. Then 10,000 + 49,999 = 59,999 is still
  // quiet, and one more millisecond frees the seat at 60,000.
  advance(10'000);
  Json pause = takeOne(bob, "presence");
  EXPECT_EQ(pause["id"], "ann");
  EXPECT_EQ(pause["state"], "pause");
  advance(49'999);
  EXPECT_TRUE(take(bob).empty());
  advance(1);
  auto frames = take(bob);
  ASSERT_NE(find(frames, "left"), nullptr);
  EXPECT_EQ(find(frames, "left")->at("reason"), "disconnected");
  advance(1'000);
  EXPECT_EQ(take(watcher).back()["rooms"][0]["count"], 0);

  // After the grace a new connection starts afresh.
  Client& late = join("ann");
  send(late, hello());
  EXPECT_EQ(take(late).at(1)["occupants"], Json::array());
}

// Saying hello is enough to attend the seat again and stop its expiry, even without a sit. It does
// not lift the pause, though: the client has to send its presence for others to see it as here.
TEST_F(SeatTest, AReloadWithoutReplayFindsItsSeatStillPaused) {
  Client& ann = join("ann");
  seat(ann, "a");
  close(ann);
  advance(15'000);
  Client& reloaded = join("ann");
  send(reloaded, hello());
  Json own = take(reloaded).at(1)["occupants"][0];
  EXPECT_EQ(own["you"], true);
  EXPECT_EQ(own["presence"], "pause");
  advance(120'000);
  Client& bob = join("bob");
  send(bob, hello());
  EXPECT_EQ(take(bob).at(1)["occupants"].size(), 1u) << "attended again: no expiry";
  send(reloaded, {{"t", "presence"}, {"state", "here"}});
  EXPECT_EQ(takeOne(bob, "presence")["state"], "here");
}

TEST_F(SeatTest, GoingToTheLobbyLeavesTheSeatUnattended) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  // The socket stays open, but the connection has left the room for the lobby. The seat therefore
  // waits its 60 s just as it would after a disconnect.
  send(ann, {{"t", "watch-lobby"}});
  advance(60'000);
  EXPECT_EQ(takeOne(bob, "left")["reason"], "disconnected");
}

TEST_F(SeatTest, AClosingPageFreesItsSeatQuickly) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  // The notice alone starts no countdown. It shortens the grace to 5 s for when the socket does
  // close, which is why 30 s pass here without effect.
  send(ann, {{"t", "page-exit"}, {"kind", "close"}});
  advance(30'000);
  EXPECT_TRUE(take(bob).empty()) << "a hidden page with its socket open still attends";
  close(ann);
  advance(4'999);
  EXPECT_TRUE(take(bob).empty());
  advance(1);
  EXPECT_EQ(takeOne(bob, "left")["reason"], "disconnected");
}

TEST_F(SeatTest, PageResumeAndUpdateKeepTheNormalGrace) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  send(ann, {{"t", "page-exit"}, {"kind", "close"}});
  // Resuming withdraws the closing notice. Had it stayed in force, the seat would have been freed
  // at 5 s, before the 10 s checked below.
  send(ann, {{"t", "page-resume"}});
  close(ann);
  advance(10'000);
  // By now the seat has paused, so bob has a presence frame waiting and the check is for left
  // alone.
  EXPECT_EQ(find(take(bob), "left"), nullptr);

  Client& updating = join("ann");
  send(updating, hello());
  send(updating, {{"t", "page-exit"}, {"kind", "update"}});
  close(updating);
  advance(30'000);
  EXPECT_EQ(find(take(bob), "left"), nullptr) << "a page reloading for an update says hello again";
}

TEST_F(SeatTest, TheDepartureNoticeWorksBeforeOrAfterTheSocketCloses) {
  Client& ann = join("ann");
  // The id is read from the authenticated frame before further frames are taken, because a
  // departure notice has to name the connection it speaks for.
  std::string annConnection = takeOne(ann, "authenticated")["connectionId"];
  seat(ann, "a");
  Client& bob = join("bob");
  std::string bobConnection = takeOne(bob, "authenticated")["connectionId"];
  send(bob, hello());
  take(bob);

  std::string body = R"({"connectionId":")" + annConnection + R"(","kind":"close"})";
  EXPECT_EQ(hub->departing("ann", "{nonsense"), DepartureResult::Invalid);
  EXPECT_EQ(hub->departing("ann", R"({"connectionId":")" + bobConnection + R"(","kind":"close"})"),
            DepartureResult::UnknownConnection)
      << "only the caller's own connections";
  EXPECT_EQ(hub->departing("nobody", body), DepartureResult::UnknownConnection);

  // The socket closes first, the notice arrives a moment later.
  close(ann);
  // The connection must still be known for a while after it closed. The 5 s run from the close and
  // not from the notice: 1,000 + 4,000 ms frees the seat, where counting from the notice would
  // take until 6,000.
  advance(1'000);
  EXPECT_EQ(hub->departing("ann", body), DepartureResult::Accepted);
  advance(4'000);
  EXPECT_EQ(takeOne(bob, "left")["reason"], "disconnected");

  // The notice first (like the frame), then the close.
  Client& tab = join("ann");
  std::string tabConnection = takeOne(tab, "authenticated")["connectionId"];
  seat(tab, "b");
  take(bob);
  EXPECT_EQ(hub->departing("ann", R"({"connectionId":")" + tabConnection + R"(","kind":"close"})"),
            DepartureResult::Accepted);
  close(tab);
  advance(5'000);
  EXPECT_EQ(takeOne(bob, "left")["id"], "ann");
}

TEST_F(SeatTest, AHandOffMovesTheSeatWithoutAFlicker) {
  Client& a = join("ann");
  seat(a, "a");
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  take(a);

  hub->handOffAll(250);
  EXPECT_EQ(takeOne(a, "server-handoff")["retryAfterMs"], 250);
  take(bob);
  // The new connection sits before the old one closes, so both are open for a moment. Closing the
  // old one must not start a wait, as the account still attends the seat.
  Client& b = join("ann");
  send(b, hello());
  send(b, sitFrame("a"));
  EXPECT_EQ(take(b).back()["t"], "you-sat");
  close(a);
  advance(120'000);
  EXPECT_TRUE(take(bob).empty());
}

TEST_F(SeatTest, AnExpiredTokenKeepsTheSeatForTheRenewedConnection) {
  directory.add("ann", "Ann");
  // This session lasts one second, so the test opens and authenticates the connection by hand to
  // use that token.
  directory.sessions["short"] = {"ann", clock.now, clock.now + 1'000};
  Client& ann = open();
  send(ann, {{"t", "authenticate"}, {"accessToken", "short"}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
  seat(ann, "a");
  Client& bob = join("bob");
  send(bob, hello());
  take(bob);
  advance(1'000);
  takeOne(ann, "auth-required");
  hub->disconnected(ann.id);
  Client& renewed = join("ann");
  send(renewed, hello());
  send(renewed, sitFrame("a"));
  EXPECT_EQ(take(renewed).back()["t"], "you-sat");
  advance(120'000);
  EXPECT_TRUE(take(bob).empty());
}

}  // namespace
}  // namespace lanternby::presence::testing

namespace lanternby::presence::testing {
namespace {

TEST_F(SeatTest, SeatsOutliveARestartOfTheService) {
  Client& ann = join("ann");
  seat(ann, "b");
  TimeMs since = clock.now;
  send(ann, {{"t", "activity"}, {"activity", {{"kind", "read"}, {"source", "manual"}, {"detail", "Dune"}}}});
  seat(join("bob"), "a", "p2");
  directory.add("gone", "Gone");
  seat(join("gone"), "c");
  std::string saved = hub->exportSeats();

  // A new process, the same storage: one account was deleted meanwhile.
  directory.accounts["gone"].status = "deleted";
  clock.now += 2'000;
  makeHub();
  EXPECT_EQ(hub->importSeats(saved), 2u);
  // A second import of the same text adds nothing, and unreadable text counts as no seats instead
  // of failing.
  EXPECT_EQ(hub->importSeats(saved), 0u) << "never twice";
  EXPECT_EQ(hub->importSeats("{not json"), 0u);

  Client& back = join("ann");
  send(back, {{"t", "hello"}, {"roomId", "p1"}});
  Json welcome = take(back).at(1);
  // Ann and the deleted account both sat in p1 when the seats were saved, so a single occupant
  // shows that the other seat was not restored.
  ASSERT_EQ(welcome["occupants"].size(), 1u);
  Json own = welcome["occupants"][0];
  EXPECT_EQ(own["you"], true);
  EXPECT_EQ(own["seatId"], "b");
  EXPECT_EQ(own["since"], since);
  EXPECT_EQ(own["activity"]["detail"], "Dune");

  // Nobody came back for bob's seat: it frees after the grace like any other.
  Client& watcher = join("watcher");
  send(watcher, {{"t", "hello"}, {"roomId", "p2"}});
  take(watcher);
  advance(60'000);
  EXPECT_EQ(takeOne(watcher, "left")["reason"], "disconnected");
}

// The export has to carry how much of the wait is left, not a fixed end time. Bob's seat has used
// 50 s of 60, and the 30 s of downtime must not use up the rest.
TEST_F(SeatTest, ARestartContinuesTheWaitOfASeatWhoseOwnerHadGone) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  seat(bob, "b");
  close(bob);
  advance(50'000);  // bob's seat has 10 s left
  std::string saved = hub->exportSeats();

  clock.now += 30'000;  // the service is down: that time does not count
  makeHub();
  ASSERT_EQ(hub->importSeats(saved), 2u);
  Client& watcher = join("watcher");
  send(watcher, hello());
  EXPECT_EQ(take(watcher).at(1)["occupants"].size(), 2u);
  // Bob's remaining 10 s count from the import: nothing at 9,000 ms, freed at 10,000.
  advance(9'000);
  EXPECT_TRUE(find(take(watcher), "left") == nullptr);
  advance(1'000);
  Json left = takeOne(watcher, "left");
  EXPECT_EQ(left["id"], "bob");
  EXPECT_EQ(left["reason"], "disconnected");
  // Ann was there when the service stopped: her seat waits the whole grace.
  advance(49'000);
  EXPECT_TRUE(find(take(watcher), "left") == nullptr);
  advance(1'000);
  EXPECT_EQ(takeOne(watcher, "left")["id"], "ann");
}

}  // namespace
}  // namespace lanternby::presence::testing
