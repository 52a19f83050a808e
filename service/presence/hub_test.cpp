// Connections, authentication, scopes and the lobby.
#include "service/presence/hub_test_support.h"

namespace lanternby::presence::testing {
namespace {

using ConnectionTest = HubTest;

// The record is edited before join(), so the city in the answer shows that the frame is built from
// the directory's record. The country was never set and reads as null.
TEST_F(ConnectionTest, AuthenticatedCarriesAConnectionIdAndTheAccount) {
  directory.add("ann", "Ann").city = "Porto";
  Client& ann = join("ann");
  Json answer = takeOne(ann, "authenticated");
  // Only the length of the id is pinned, not its value.
  EXPECT_EQ(answer["connectionId"].get<std::string>().size(), 36u);
  EXPECT_EQ(answer["account"]["id"], "ann");
  EXPECT_EQ(answer["account"]["status"], "active");
  EXPECT_EQ(answer["account"]["displayName"], "Ann");
  EXPECT_EQ(answer["account"]["city"], "Porto");
  EXPECT_TRUE(answer["account"]["country"].is_null());
  EXPECT_FALSE(ann.sink.closed);
}

// Three different failures must end the same way: a known frame of the wrong type, text that is
// not JSON, and a type nobody knows. Each needs a connection of its own because the first bad
// frame closes it, and it closes without any frame explaining why.
TEST_F(ConnectionTest, TheFirstFrameMustBeAuthenticate) {
  for (const char* first : {R"({"t":"hello","roomId":"p1"})", "not json", R"({"t":"dance"})"}) {
    Client& client = open();
    sendText(client, first);
    EXPECT_EQ(client.sink.closed, CloseCode::Policy) << first;
    EXPECT_TRUE(client.sink.sent.empty());
  }
}

// The deadline is 10,000 ms after opening. At 9,999 ms the connection is still allowed, and the
// next millisecond closes it, so reaching the deadline exactly counts as late.
TEST_F(ConnectionTest, ClosesConnectionsThatDoNotAuthenticateInTime) {
  Client& slow = open();
  advance(9'999);
  EXPECT_FALSE(slow.sink.closed);
  advance(1);
  EXPECT_EQ(slow.sink.closed, CloseCode::Policy);
}

// Each refusal sends exactly one frame naming the reason and then closes with Normal, unlike the
// silent Policy close for a wrong first frame. Tokens that lead to no usable account all get the
// same auth-required answer.
TEST_F(ConnectionTest, RefusedAuthenticationsGetTheirStoppingMessage) {
  directory.add("banned", "B", "temporarily_banned");
  directory.accounts["banned"].banUntil = "2030-01-01T00:00:00.000Z";
  directory.accounts["banned"].banReference = "LB-ABCDEFGH";
  directory.add("gone", "G", "permanently_banned").banReference = "LB-2";
  directory.add("deleted", "D", "deleted");
  // The expiry equals the current time, so this pins the boundary: a session is already over at
  // the instant it expires. Its account exists and is in order, which leaves the expiry as the
  // only reason for refusal.
  directory.sessions["expired"] = {"ann", clock.now - 3'600'000, clock.now};
  directory.add("ann", "Ann");
  HubConfig config;
  config.communityUrl = "https://community.example/invite";
  makeHub(config);

  struct Case {
    std::string token;
    std::string expected;
  };
  // These sessions are added after makeHub(), yet they are found, so the hub must look tokens up
  // when a client authenticates and not when it is built.
  directory.sessions["t-banned"] = {"banned", clock.now, clock.now + 3'600'000};
  directory.sessions["t-gone"] = {"gone", clock.now, clock.now + 3'600'000};
  directory.sessions["t-deleted"] = {"deleted", clock.now, clock.now + 3'600'000};
  // The session itself is valid but names an account the directory does not hold, which has to
  // read as auth-required and not as a deleted account.
  directory.sessions["t-orphan"] = {"nobody", clock.now, clock.now + 3'600'000};
  const Case cases[] = {
      {"unknown", "auth-required"},     {"", "auth-required"},          {"expired", "auth-required"},
      {"t-orphan", "auth-required"},    {"t-banned", "account-banned"}, {"t-gone", "account-banned"},
      {"t-deleted", "account-deleted"},
  };
  for (auto& c : cases) {
    Client& client = open();
    send(client,
         {{"t", "authenticate"}, {"accessToken", c.token}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
    auto frames = take(client);
    ASSERT_EQ(frames.size(), 1u) << c.token;
    EXPECT_EQ(frames[0]["t"], c.expected) << c.token;
    EXPECT_EQ(client.sink.closed, CloseCode::Normal) << c.token;
    if (c.token == "t-banned") {
      EXPECT_EQ(frames[0]["until"], "2030-01-01T00:00:00.000Z");
      EXPECT_EQ(frames[0]["reference"], "LB-ABCDEFGH");
      EXPECT_EQ(frames[0]["discord"], "https://community.example/invite");
    }
    if (c.token == "t-gone") {
      EXPECT_FALSE(frames[0].contains("until")) << "a permanent ban has no end";
    }
  }
}

// What decides is the session's issue time against the profile's reset time, not the account's
// status: both sessions belong to the same onboarding account. One was issued 10 ms before the
// reset and is turned away, the other 10 ms after and is let in.
TEST_F(ConnectionTest, AResetAfterTheTokenWasIssuedAsksForAReview) {
  auto& record = directory.add("ann", "Ann", "onboarding");
  record.profileResetAtMs = clock.now;
  directory.sessions["old"] = {"ann", clock.now - 10, clock.now + 3'600'000};
  directory.sessions["new"] = {"ann", clock.now + 10, clock.now + 3'600'000};
  Client& old = open();
  send(old, {{"t", "authenticate"}, {"accessToken", "old"}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
  EXPECT_EQ(takeOne(old, "profile-reset-required")["account"]["status"], "onboarding");
  EXPECT_EQ(old.sink.closed, CloseCode::Normal);
  // A session taken after the reset is the onboarding app itself: it stays, idle.
  Client& fresh = open();
  send(fresh, {{"t", "authenticate"}, {"accessToken", "new"}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
  takeOne(fresh, "authenticated");
  // An onboarding account may stay connected but cannot enter a room or watch the lobby. Both
  // requests are answered with an error, and the second answer shows that the first refusal left
  // the connection open.
  send(fresh, {{"t", "hello"}, {"roomId", "p1"}});
  EXPECT_EQ(takeOne(fresh, "error")["reason"], "account-inactive");
  send(fresh, {{"t", "watch-lobby"}});
  EXPECT_EQ(takeOne(fresh, "error")["reason"], "account-inactive");
}

TEST_F(ConnectionTest, OldClientsAndOtherProtocolsMustUpgrade) {
  directory.add("ann", "Ann");
  directory.sessions["tok"] = {"ann", clock.now, clock.now + 3'600'000};
  HubConfig config;
  config.minimumClientVersion = "0.1.10";
  makeHub(config);
  struct Case {
    Json version;
    Json protocol;
    bool accepted;
  };
  // Versions compare number by number, not as text: 0.1.9 is older than 0.1.10 although it sorts
  // after it as a string. The shorter 0.2 passes because its second number is already higher,
  // while 0.1 falls short. An empty or null version counts as too old, and protocol 2 is refused
  // even with an acceptable version.
  const Case cases[] = {
      {"0.1.10", 1, true}, {"0.2", 1, true}, {"1.0.0", 1, true},  {"0.1.9", 1, false},
      {"0.1", 1, false},   {"", 1, false},   {nullptr, 1, false}, {"0.1.10", 2, false},
  };
  for (auto& c : cases) {
    Client& client = open();
    send(
        client,
        {{"t", "authenticate"}, {"accessToken", "tok"}, {"clientVersion", c.version}, {"protocolVersion", c.protocol}});
    auto frames = take(client);
    ASSERT_EQ(frames.size(), 1u);
    if (c.accepted) {
      EXPECT_EQ(frames[0]["t"], "authenticated") << c.version.dump();
    } else {
      EXPECT_EQ(frames[0]["t"], "upgrade-required") << c.version.dump();
      // The minimum version is included even when only the protocol number was wrong, so the
      // client gets the same frame in both cases.
      EXPECT_EQ(frames[0]["minimumVersion"], "0.1.10");
      EXPECT_EQ(client.sink.closed, CloseCode::Normal);
    }
  }
}

// The new minimum takes effect within the call, with no clock advance needed, and reaches
// connections that had passed the earlier check.
TEST_F(ConnectionTest, RaisingTheMinimumVersionStopsOlderClientsAlreadyConnected) {
  Client& ann = join("ann");
  take(ann);
  hub->setMinimumClientVersion("0.1.11");
  EXPECT_EQ(takeOne(ann, "upgrade-required")["minimumVersion"], "0.1.11");
  EXPECT_EQ(ann.sink.closed, CloseCode::Normal);
}

// The token lasts 5,000 ms. Nothing is sent at 4,999 ms; at 5,000 ms the client is asked for a new
// token and then closed with Normal, as when an expired token is presented at the start.
TEST_F(ConnectionTest, TokenExpiryAsksForANewToken) {
  directory.add("ann", "Ann");
  directory.sessions["short"] = {"ann", clock.now, clock.now + 5'000};
  Client& ann = open();
  send(ann, {{"t", "authenticate"}, {"accessToken", "short"}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
  take(ann);
  advance(4'999);
  EXPECT_TRUE(take(ann).empty());
  advance(1);
  takeOne(ann, "auth-required");
  EXPECT_EQ(ann.sink.closed, CloseCode::Normal);
}

TEST_F(ConnectionTest, LimitsFrameSizeAndRate) {
  Client& big = join("ann");
  // One byte over 16 KiB, 16,385 in all. The content is only spaces, which would be ignored as
  // malformed at a smaller size, so the size alone must cause the close.
  sendText(big, std::string(16 * 1024 + 1, ' '));
  EXPECT_EQ(big.sink.closed, CloseCode::TooBig);

  Client& chatty = join("bob");
  // The clock stands still from here, so nothing is refilled: authentication, this frame and the
  // 38 below make exactly 40. Frames of an unknown type are ignored but still use up the
  // allowance.
  send(chatty, {{"t", "watch-lobby"}});
  // The burst (40 frames, authentication included) passes, the next one is too many.
  for (int i = 0; i < 38; ++i) send(chatty, {{"t", "nothing"}});
  EXPECT_FALSE(chatty.sink.closed);
  send(chatty, {{"t", "nothing"}});
  EXPECT_EQ(chatty.sink.closed, CloseCode::Policy);

  // Frames at a steady pace below the refill rate never run out.
  Client& steady = join("cy");
  // 200 frames at 60 ms apart take 12 seconds, about 16.7 a second. They are five times the burst,
  // so the connection survives only because the allowance refills between frames.
  for (int i = 0; i < 200; ++i) {
    clock.now += 60;
    send(steady, {{"t", "nothing"}});
  }
  EXPECT_FALSE(steady.sink.closed);
}

// The same kinds of text that close a new connection are harmless once it is authenticated,
// including another authenticate frame. The lobby request at the end shows that the connection
// still works and was not merely left open.
TEST_F(ConnectionTest, MalformedFramesAfterAuthenticationAreIgnored) {
  Client& ann = join("ann");
  take(ann);
  for (const char* text : {"{", "[]", R"({"t":"dance"})", R"({"t":"authenticate","accessToken":"x"})", "\"\""})
    sendText(ann, text);
  EXPECT_TRUE(take(ann).empty());
  EXPECT_FALSE(ann.sink.closed);
  send(ann, {{"t", "watch-lobby"}});
  takeOne(ann, "lobby");
}

using ScopeTest = HubTest;

TEST_F(ScopeTest, HelloAnswersWelcomeThenDoorway) {
  Client& ann = join("ann");
  take(ann);
  send(ann, {{"t", "hello"}, {"roomId", "p1"}, {"zone", "Europe/Lisbon"}});
  auto frames = take(ann);
  ASSERT_EQ(types(frames), (std::vector<std::string>{"welcome", "doorway"}));
  EXPECT_EQ(frames[0]["you"], "ann");
  // Ann has entered the room but holds no seat, so she is missing from the occupants and appears
  // in the doorway list instead.
  EXPECT_EQ(frames[0]["occupants"], Json::array());
  EXPECT_EQ(frames[0]["hiddenSeats"], Json::array());
  EXPECT_EQ(frames[0]["serverTime"], clock.now);
  EXPECT_EQ(frames[0]["cooldowns"]["reactions"], Json::array());
  EXPECT_EQ(frames[1]["people"], Json::parse(R"([{"id":"ann","name":"Name of ann"}])"));

  // A repeat ("Try again") gets a fresh welcome; nobody else hears of it.
  Client& bob = join("bob");
  send(bob, {{"t", "hello"}, {"roomId", "p1"}});
  take(bob);
  // Bob's arrival changed the doorway for Ann too, so her queue is emptied before the repeat.
  // Otherwise the frames checked next would include that older one.
  take(ann);
  send(ann, {{"t", "hello"}, {"roomId", "p1"}});
  EXPECT_EQ(types(take(ann)), (std::vector<std::string>{"welcome", "doorway"}));
  EXPECT_TRUE(take(bob).empty());
}

// The shared list holds the first 24 people at the door in arrival order. A viewer who is at the
// door but not in it is added at the end, making 25, so list sizes differ between viewers.
TEST_F(ScopeTest, ACrowdAtTheDoorIsCappedButEveryoneSeesThemselves) {
  std::vector<Client*> crowd;
  for (int i = 0; i < 30; ++i) {
    Client& person = join("p" + std::to_string(i));
    send(person, {{"t", "hello"}, {"roomId", "p1"}});
    crowd.push_back(&person);
  }
  for (Client* person : crowd) take(*person);
  // A newcomer beyond the cap is told the door with itself in it; nobody else is bothered.
  Client& late = join("late");
  send(late, {{"t", "hello"}, {"roomId", "p1"}});
  Json door = take(late).back();
  ASSERT_EQ(door["t"], "doorway");
  ASSERT_EQ(door["people"].size(), 25u);
  EXPECT_EQ(door["people"][0]["id"], "p0");
  EXPECT_EQ(door["people"][24]["id"], "late");
  // The late arrival falls outside the shared list, so that list is unchanged and there is nothing
  // new to send to the others.
  for (Client* person : crowd) EXPECT_TRUE(take(*person).empty());

  // Someone in the shared list sits down: everyone gets the new list, each with themselves.
  send(*crowd[0], {{"t", "sit"}, {"seatId", "a"}, {"activity", {{"kind", "here"}, {"source", "manual"}}}});
  Json seenBySeated = takeOne(*crowd[0], "doorway");
  // With p0 seated, the shared list moves up to p1 through p24. The seated p0 is no longer at the
  // door and gets just those 24; p29 is beyond them and gets itself as the 25th; p3 is already
  // among them and sees 24.
  EXPECT_EQ(seenBySeated["people"].size(), 24u);
  EXPECT_EQ(seenBySeated["people"][0]["id"], "p1");
  Json seenByLast = takeOne(*crowd[29], "doorway");
  EXPECT_EQ(seenByLast["people"].size(), 25u);
  EXPECT_EQ(seenByLast["people"][24]["id"], "p29");
  EXPECT_EQ(takeOne(*crowd[3], "doorway")["people"].size(), 24u);
}

// disconnected() removes people at once but only marks the doorway as pending; flushDeferred()
// then sends the final state. Without the deferral, each of the ten departures could cost every
// remaining person a frame.
TEST_F(ScopeTest, ACrowdLeavingAtOnceCostsOneDoorwayForEachWhoStays) {
  std::vector<Client*> crowd;
  for (int i = 0; i < 30; ++i) {
    Client& person = join("p" + std::to_string(i));
    send(person, {{"t", "hello"}, {"roomId", "p1"}});
    crowd.push_back(&person);
  }
  for (Client* person : crowd) take(*person);
  // The first ten drop together: the transport reports them, then lets the hub catch up.
  for (int i = 0; i < 10; ++i) hub->disconnected(crowd[i]->id);
  for (int i = 10; i < 30; ++i) EXPECT_TRUE(take(*crowd[i]).empty()) << "nothing before the departures are all in";
  hub->flushDeferred();
  for (int i = 10; i < 30; ++i) {
    Json door = takeOne(*crowd[i], "doorway");
    // Twenty people remain, fewer than the shared list can hold, so each viewer gets the same list
    // with nobody added.
    ASSERT_EQ(door["people"].size(), 20u);
    EXPECT_EQ(door["people"][0]["id"], "p10");
    EXPECT_EQ(door["people"][19]["id"], "p29");
  }
  hub->flushDeferred();
  for (int i = 10; i < 30; ++i) EXPECT_TRUE(take(*crowd[i]).empty()) << "nothing left pending";
}

TEST_F(ScopeTest, RefusesUnknownClosedAndFullPlacesWithASuggestion) {
  Client& ann = join("ann");
  take(ann);
  send(ann, {{"t", "hello"}, {"roomId", "nowhere"}});
  Json unknown = takeOne(ann, "error");
  // An unknown place is answered like a closed one, with the requested id echoed back and a place
  // to try instead.
  EXPECT_EQ(unknown["reason"], "room-closed");
  EXPECT_EQ(unknown["roomId"], "nowhere");
  EXPECT_EQ(unknown["suggestedRoomId"], "p1");

  hub->setPlaceOpen("p1", false);
  send(ann, {{"t", "hello"}, {"roomId", "p1"}});
  Json closed = takeOne(ann, "error");
  EXPECT_EQ(closed["reason"], "room-closed");
  EXPECT_EQ(closed["suggestedRoomId"], "p2");
  // The place must be open again before it is filled, or the next refusal would be for being
  // closed and not for being full.
  hub->setPlaceOpen("p1", true);

  // Three seated accounts reach the capacity of 3. Ann holds no seat there, so her hello is
  // refused and the suggestion moves on to p2.
  for (auto [id, seatId] : {std::pair{"s1", "a"}, {"s2", "b"}, {"s3", "c"}}) seat(join(id), seatId);
  send(ann, {{"t", "hello"}, {"roomId", "p1"}});
  Json full = takeOne(ann, "error");
  EXPECT_EQ(full["reason"], "room-full");
  EXPECT_EQ(full["roomId"], "p1");
  EXPECT_EQ(full["suggestedRoomId"], "p2");

  // Someone who holds a seat in the full place is let back in.
  Client& again = join("s2");
  send(again, {{"t", "hello"}, {"roomId", "p1"}});
  // The authenticated frame from join() was not taken, so it is at index 0 and the welcome comes
  // second.
  EXPECT_EQ(take(again).at(1)["t"], "welcome");
}

TEST_F(ScopeTest, LobbyListsOpenPlacesWithCountsAndOneRecommendation) {
  Client& watcher = join("watcher");
  send(watcher, {{"t", "watch-lobby"}});
  Json lobby = takeOne(watcher, "lobby");
  EXPECT_EQ(lobby["rooms"], Json::parse(R"([
    {"id":"p1","roomId":"r","name":"One","count":0,"capacity":3,"recommended":true},
    {"id":"p2","roomId":"r","name":"Two","count":0,"capacity":3,"recommended":false}])"));

  // 3 × 0.9 = 2.7: a third person makes the first place stop being recommended.
  seat(join("s1"), "a");
  seat(join("s2"), "b");
  // Lobby updates are limited to one a second, so time has to pass for a held change to go out.
  // Only the last frame is checked below, since several may have arrived.
  advance(1'000);
  seat(join("s3"), "c");
  advance(1'000);
  auto frames = take(watcher);
  ASSERT_FALSE(frames.empty());
  Json latest = frames.back();
  EXPECT_EQ(latest["rooms"][0]["count"], 3);
  EXPECT_EQ(latest["rooms"][0]["recommended"], false);
  EXPECT_EQ(latest["rooms"][1]["recommended"], true);

  // Closing p2 takes it off the list altogether. Only the full p1 is left, so the lobby may end up
  // with no recommendation at all.
  hub->setPlaceOpen("p2", false);
  advance(1'000);
  latest = take(watcher).back();
  ASSERT_EQ(latest["rooms"].size(), 1u);
  EXPECT_EQ(latest["rooms"][0]["id"], "p1");
  EXPECT_EQ(latest["rooms"][0]["recommended"], false) << "a full place is never recommended";
}

TEST_F(ScopeTest, LobbyUpdatesAreCoalescedToOnePerSecond) {
  Client& watcher = join("watcher");
  send(watcher, {{"t", "watch-lobby"}});
  take(watcher);
  Client& s1 = join("s1");
  seat(s1, "a");
  EXPECT_EQ(types(take(watcher)), std::vector<std::string>{"lobby"}) << "the first change goes out at once";
  // Three changes fall inside the held second: s2 sits, s1 stands and s3 sits. From one seated
  // person that gives 1 + 1 - 1 + 1 = 2, and the watcher gets only this result.
  seat(join("s2"), "b");
  send(s1, {{"t", "stand"}});
  seat(join("s3"), "c");
  EXPECT_TRUE(take(watcher).empty());
  advance(999);
  EXPECT_TRUE(take(watcher).empty());
  advance(1);
  auto frames = take(watcher);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["rooms"][0]["count"], 2);
  advance(5'000);
  EXPECT_TRUE(take(watcher).empty()) << "nothing changed, nothing sent";
}

// Comparing the lobby with the last broadcast alone would find no change and leave the late
// watcher showing 2. What each connection was last sent has to be remembered separately, which is
// what lobbySeen is for.
TEST_F(ScopeTest, AWatcherWhoJoinsWhileAnUpdateIsHeldStillHearsTheChangeBack) {
  Client& early = join("early");
  send(early, {{"t", "watch-lobby"}});
  take(early);
  seat(join("s1"), "a");  // broadcast at once: 1
  take(early);
  Client& s2 = join("s2");
  seat(s2, "b");  // held: 2
  Client& late = join("late");
  send(late, {{"t", "watch-lobby"}});
  EXPECT_EQ(takeOne(late, "lobby")["rooms"][0]["count"], 2);
  send(s2, {{"t", "stand"}});  // back to what was last broadcast: 1
  advance(1'000);
  auto lateFrames = take(late);
  ASSERT_EQ(lateFrames.size(), 1u) << "the late watcher saw 2 and must hear it is 1 again";
  EXPECT_EQ(lateFrames[0]["rooms"][0]["count"], 1);
  EXPECT_TRUE(take(early).empty()) << "the early watcher already shows 1";
}

// A seat belongs to the account and not to the scope of a connection, so switching to the lobby
// keeps it: the count stays at 1. Bob is still in the room and would have received a left frame
// had Ann stood up.
TEST_F(ScopeTest, WatchLobbyLeavesTheRoomWithoutStanding) {
  Client& ann = join("ann");
  seat(ann, "a");
  Client& bob = join("bob");
  send(bob, {{"t", "hello"}, {"roomId", "p1"}});
  take(bob);
  send(ann, {{"t", "watch-lobby"}});
  EXPECT_EQ(takeOne(ann, "lobby")["rooms"][0]["count"], 1);
  EXPECT_EQ(find(take(bob), "left"), nullptr);
}

}  // namespace
}  // namespace lanternby::presence::testing
