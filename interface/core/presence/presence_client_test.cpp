// The presence client's protocol: opening, authentication, the room intent and its replay, the
// room messages, the prepared room, leaving, and the connectivity it reports.
#include "presence_client_fixture_for_testing.h"

namespace lanternby::presence::testing {
namespace {

using Strings = std::vector<std::string>;

TEST_F(PresenceClientTest, OpensOnThePagesHostAndAuthenticatesFirst) {
  client->connect();
  fake.loop.runTasks();
  ASSERT_EQ(fake.sockets.count(), 1u);
  FakeSocketPeer& peer = fake.sockets.last();
  EXPECT_EQ(peer.url(), "ws://127.0.0.1:8787/presence");
  peer.accept();
  // The service has not answered yet, so this one frame is all that may have gone out: the scope
  // has to wait for the authentication.
  ASSERT_EQ(peer.sent().size(), 1u);
  EXPECT_EQ(
      sent(peer, 0),
      (Json{{"t", "authenticate"}, {"accessToken", "token-1"}, {"clientVersion", "0.1.0"}, {"protocolVersion", 1}}));
  // The socket is accepted but not authenticated at this point, so the call falls in the middle of
  // opening a connection.
  client->connect();
  fake.loop.runTasks();
  EXPECT_EQ(fake.sockets.count(), 1u) << "connect does nothing while a connection is open";
}

TEST_F(PresenceClientTest, AuthenticationResumesTheLobby) {
  // There is no connection yet, so this only records the intent. The watch-lobby frame follows
  // once authentication has succeeded, and the lobby frame after it turns the phase to Live.
  client->watchLobby();
  FakeSocketPeer& peer = connect();
  EXPECT_EQ(sentTypes(peer), (Strings{"authenticate", "watch-lobby"}));
  EXPECT_EQ(events, (Strings{"connection up"}));
  EXPECT_EQ(client->intentForTesting().connectionId, "conn-1");
  peer.deliver(
      frame("lobby", {{"rooms", Json::parse(R"([{"id":"reading-room","roomId":"reading-room","name":"Quiet Vale",
                                                          "count":2,"capacity":18,"recommended":true}])")}}));
  // The number is that of the rooms in the list, 1, and not the count field of 2 inside the room.
  EXPECT_EQ(events.back(), "lobby 1");
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Live);
}

TEST_F(PresenceClientTest, InactiveAccountWaitsForActivation) {
  // The room is wanted before the account may use it. An account in onboarding authenticates, but
  // hello is held back until an account frame brings the status active.
  client->joinRoom("reading-room");
  FakeSocketPeer& peer = connect("onboarding");
  EXPECT_EQ(sentTypes(peer), (Strings{"authenticate"})) << "nothing more until the account is active";
  // The fallback is the opposite of the expected answer, here and after the activation, so a value
  // that was never set fails the check.
  EXPECT_FALSE(client->identity().onboarded.value_or(true));

  peer.deliver(frame("account", {{"account", {{"id", kMe}, {"status", "active"}, {"displayName", "Juniper"}}}}));
  EXPECT_EQ(sentTypes(peer), (Strings{"authenticate", "hello"}));
  EXPECT_EQ(client->identity().name, "Juniper");
  EXPECT_TRUE(client->identity().onboarded.value_or(false));
  EXPECT_EQ(auth->account()->displayName, "Juniper") << "the account went to the session manager";

  // Only the change to active starts the replay. If each account frame did so, a mere profile
  // update would enter the room again.
  peer.deliver(frame("account", {{"account", {{"id", kMe}, {"status", "active"}, {"displayName", "Juniper"}}}}));
  EXPECT_EQ(peer.sent().size(), 2u) << "already active: nothing replayed";
}

TEST_F(PresenceClientTest, DropWhileSeatedReplaysAuthenticateHelloSitWatching) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl3", PresenceState::Here);
  // Presence and activity are changed after the sit was confirmed. The replayed sit must carry
  // away and the new activity, so it has to be built from the current intent; sending the first
  // sit frame again would bring back here.
  client->setPresence(PresenceState::Away);
  Activity working{ActivityKind::Work, ActivitySource::Manual, "the report", "Quarterly review", false};
  client->setActivity(working);
  Watching screen{"SnUBb-FAlCY", "Forest rain", std::nullopt, false, true, 30, 1, 1772625600000.0};
  client->setWatching(screen);

  FakeSocketPeer& second = reconnect(first);
  ASSERT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit", "watching"}));
  EXPECT_EQ(sent(second, 1)["roomId"], "reading-room");
  EXPECT_EQ(sent(second, 1)["zone"], "Europe/Berlin");
  Json sit = sent(second, 2);
  EXPECT_EQ(sit["seatId"], "tl3");
  EXPECT_EQ(sit["presence"], "away");
  EXPECT_EQ(sit["activity"], activityToJson(working));
  EXPECT_EQ(sent(second, 3)["watching"]["videoId"], "SnUBb-FAlCY");
}

// Two states look alike on screen but differ in the replay. A screen never announced in this room
// sends nothing, while one announced as closed sends watching with null, so that the close is
// repeated on the new connection.
TEST_F(PresenceClientTest, ClosedScreenIsReplayedAsNullAndNoScreenIsNotReplayed) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl3");
  FakeSocketPeer& second = reconnect(first);
  EXPECT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit"})) << "no screen announced in this room";

  // Setting no value still counts as an announcement, and from here on the replay includes it.
  client->setWatching(std::nullopt);
  FakeSocketPeer& third = reconnect(second);
  ASSERT_EQ(sentTypes(third), (Strings{"authenticate", "hello", "sit", "watching"}));
  EXPECT_TRUE(sent(third, 3)["watching"].is_null());
}

TEST_F(PresenceClientTest, PendingSitIsReplayedBeforeTheConfirmedOne) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl3");
  client->sit("w1", reading("Middlemarch"));  // sent, never confirmed
  FakeSocketPeer& second = reconnect(first);
  // The pending sit takes the place of the confirmed one and is not sent ahead of it: a single sit
  // goes out, for w1, with the activity that was given for that seat.
  ASSERT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit"}));
  EXPECT_EQ(sent(second, 2)["seatId"], "w1");
  EXPECT_EQ(sent(second, 2)["activity"]["detail"], "Middlemarch");
}

// A move is not part of the replay itself. The client first asks for tl1, the last confirmed seat,
// and sends the move to w2 again only after the room has confirmed tl1 on the new connection.
TEST_F(PresenceClientTest, MoveSentBeforeADropIsResentAfterTheReplayedSit) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl1");
  client->move("w2");
  FakeSocketPeer& second = reconnect(first);
  EXPECT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit"}));
  EXPECT_EQ(sent(second, 2)["seatId"], "tl1");

  second.deliver(welcome({occupant(kMe, "tl1")}));
  second.deliver(frame("you-sat", {{"occupant", occupant(kMe, "tl1")}}));
  EXPECT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit", "move"}));
  EXPECT_EQ(lastSent(second)["seatId"], "w2");
  // Sending the move again does not settle it. The wish stays until you-moved arrives, which then
  // makes w2 the confirmed seat and supplies the window from cooldownStartedAt and nextMoveAt.
  EXPECT_EQ(client->intentForTesting().pendingMove, "w2");
  second.deliver(frame("you-moved", {{"seatId", "w2"}, {"cooldownStartedAt", 5}, {"nextMoveAt", 30005}}));
  EXPECT_FALSE(client->intentForTesting().pendingMove);
  EXPECT_EQ(client->intentForTesting().lastSitSeat, "w2");
  EXPECT_EQ(lastWindow, (TimeWindow{5, 30005}));
}

TEST_F(PresenceClientTest, MoveIsNotResentWhenTheConfirmedSeatIsAlreadyTheTarget) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl1");
  client->move("w2");
  FakeSocketPeer& second = reconnect(first);
  // Stands for a move that was carried out although its answer was lost in the drop. The confirmed
  // seat is already w2, so the pending move is cleared; sending it again would ask for a seat the
  // user has.
  second.deliver(frame("you-sat", {{"occupant", occupant(kMe, "w2")}}));
  EXPECT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "sit"}));
  EXPECT_FALSE(client->intentForTesting().pendingMove);
}

// Standing up while offline leaves a debt to the room. On the next connection the client enters
// that room only to leave it: hello with reading-room, then stand, and only then the lobby it
// really wants.
TEST_F(PresenceClientTest, LeavingWhileOfflineOwesAStandOnTheNextConnection) {
  FakeSocketPeer& first = connect();
  enterRoom(first);
  sitDown(first, "tl3");
  first.drop(1006);
  client->stand();  // offline: not sent
  client->watchLobby();
  EXPECT_EQ(client->intentForTesting().pendingStandRoom, "reading-room");
  EXPECT_TRUE(waitForSocket(2));
  FakeSocketPeer& second = fake.sockets.last();
  second.accept();
  authenticate(second);
  ASSERT_EQ(sentTypes(second), (Strings{"authenticate", "hello", "stand", "watch-lobby"}));
  EXPECT_EQ(sent(second, 1)["roomId"], "reading-room");

  // The answer for another room comes first, to show that the room id is compared and that not
  // just any stood frame settles the debt.
  second.deliver(frame("stood", {{"roomId", "elsewhere"}}));
  EXPECT_EQ(client->intentForTesting().pendingStandRoom, "reading-room");
  second.deliver(frame("stood", {{"roomId", "reading-room"}}));
  EXPECT_FALSE(client->intentForTesting().pendingStandRoom);
  FakeSocketPeer& third = reconnect(second);
  EXPECT_EQ(sentTypes(third), (Strings{"authenticate", "watch-lobby"})) << "the stand was settled";
}

TEST_F(PresenceClientTest, StandClearsEveryIntent) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  // Presence is set to Away and a closed screen is announced before standing up, so that values
  // which were at their defaults all along cannot pass for cleared ones.
  sitDown(peer, "tl3", PresenceState::Away);
  client->setWatching(std::nullopt);
  client->stand();
  EXPECT_EQ(sentTypes(peer).back(), "stand");
  auto intent = client->intentForTesting();
  EXPECT_FALSE(intent.roomId);
  EXPECT_FALSE(intent.lastSitSeat);
  EXPECT_FALSE(intent.watchingIntentSet);
  EXPECT_EQ(intent.currentPresence, PresenceState::Here);
  // This one is set by stand() and not cleared, even though the frame was sent: until a stood
  // frame for the room arrives, a drop could have swallowed it.
  EXPECT_EQ(intent.pendingStandRoom, "reading-room");
}

TEST_F(PresenceClientTest, RoomMessagesBecomeEvents) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  events.clear();
  // Nineteen frames give eighteen events. The unknown state asleep yields none. The doorway frame
  // lists two people but counts 1, because the entry x has no name and is left out. Both lists run
  // in the same order, so a frame added here needs its event at the matching place below.
  const std::string frames[] = {
      frame("hidden-seats", {{"hiddenSeats", {"tl2"}}}),
      frame("sat", {{"occupant", occupant("b2", "w1")}}),
      frame("updated", {{"occupant", occupant("b2", "w1")}}),
      frame("moved", {{"id", "b2"}, {"seatId", "e1"}}),
      frame("left", {{"id", "b2"}, {"reason", "blocked"}}),
      frame("activity", {{"id", "b2"}, {"activity", {{"kind", "read"}, {"source", "auto"}}}}),
      frame("presence", {{"id", "b2"}, {"state", "pause"}}),
      frame("presence", {{"id", "b2"}, {"state", "asleep"}}),
      frame("watching", {{"id", "b2"}, {"watching", nullptr}}),
      frame("doorway", {{"people", Json::parse(R"([{"id":"c3","name":"Fen"},{"id":"x"}])")}}),
      frame("reacted", {{"fromId", "b2"}, {"from", "Ash"}, {"to", kMe}, {"kind", "love"}}),
      frame("react-throttled", {{"kind", "hello"}, {"to", nullptr}}),
      frame("room-message", {{"id", "m1"}, {"fromId", "b2"}, {"from", "Ash"}, {"text", "hi"}, {"at", 5}}),
      frame("room-message-throttled", {{"startedAt", 1}, {"until", 2}}),
      frame("room-message-rejected"),
      frame("room-message-muted"),
      frame("move-throttled", {{"until", 9}}),
      frame("conversations-changed"),
      frame("error", {{"reason", "seat-unknown"}}),
  };
  for (const std::string& text : frames) peer.deliver(text);
  // Two frames share one event: room-message-rejected without a reason is reported as
  // invalid-message, and room-message-muted as moderator-muted.
  EXPECT_EQ(events, (Strings{"hidden-seats 1", "sat b2 w1", "updated b2", "moved b2 e1", "left b2 blocked",
                             "activity b2", "presence b2 pause", "watching b2 closed", "doorway 1", "reacted love",
                             "react-throttled hello", "room-message hi", "room-message-throttled",
                             "room-message-rejected invalid-message", "room-message-rejected moderator-muted",
                             "move-throttled 9", "conversations-changed", "server-error seat-unknown"}));
  // The message means that the room intent is left alone: seat-unknown does not clear it, whereas
  // room-closed and room-removed do.
  EXPECT_EQ(client->intentForTesting().roomId, "reading-room") << "other reasons leave the room";
}

TEST_F(PresenceClientTest, OwnMessagesUpdateTheIntent) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  // The occupant with the own id is in state pause, and that replaces the presence held locally.
  // The second argument is the server's time, from which serverNow() runs on with the local clock:
  // 1000 ms later it reads 1772625701000.
  peer.deliver(welcome({occupant(kMe, "tl3", "pause")}, 1772625700000.0));
  EXPECT_EQ(client->intentForTesting().currentPresence, PresenceState::Pause) << "taken from the own occupant";
  EXPECT_EQ(client->serverNow(), 1772625700000.0);
  fake.loop.advance(1000);
  EXPECT_EQ(client->serverNow(), 1772625701000.0);

  peer.deliver(frame("presence", {{"id", kMe}, {"state", "here"}}));
  EXPECT_EQ(client->intentForTesting().currentPresence, PresenceState::Here);

  client->sit("w1", reading());
  // A refusal counts only for the seat now being asked for. The one for e2 must leave w1 pending,
  // or a late answer to an earlier wish would wipe out the current one.
  peer.deliver(frame("seat-taken", {{"seatId", "e2"}}));
  EXPECT_EQ(client->intentForTesting().pendingSitSeat, "w1") << "refusal of another seat";
  peer.deliver(frame("seat-taken", {{"seatId", "w1"}}));
  EXPECT_FALSE(client->intentForTesting().pendingSitSeat);

  sitDown(peer, "tl1");
  client->move("w2");
  // A throttled move is given up and not kept for later, so the move() after it is a new request.
  peer.deliver(frame("move-throttled", {{"until", 100}}));
  EXPECT_FALSE(client->intentForTesting().pendingMove);
  client->move("w2");
  // Time passes between the request and its answer, so that the default start can be told apart:
  // it must be the time the frame arrived, not the time move() was called.
  fake.loop.advance(250);
  peer.deliver(frame("you-moved", {{"seatId", "w2"}}));
  EXPECT_EQ(lastWindow, (TimeWindow{fake.loop.nowMs(), 0})) << "defaults: local time of receipt, then 0";
}

TEST_F(PresenceClientTest, RoomFullOrClosedClearsTheIntent) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer, "reading-room-2");
  sitDown(peer, "tl1");
  // The error names reading-room-3 while the user is in reading-room-2, so the intent stays. The
  // room-closed error after it names no room and is taken to be about the current one.
  peer.deliver(frame("error", {{"reason", "room-full"}, {"roomId", "reading-room-3"}}));
  EXPECT_EQ(client->intentForTesting().roomId, "reading-room-2") << "about another room";
  peer.deliver(frame("error", {{"reason", "room-closed"}, {"suggestedRoomId", "reading-room"}}));
  EXPECT_FALSE(client->intentForTesting().roomId);
  // The seat goes together with the room, so a later connection has neither of them to replay.
  EXPECT_FALSE(client->intentForTesting().lastSitSeat);
  EXPECT_EQ(events.back(), "server-error room-closed");

  enterRoom(peer, "reading-room");
  sitDown(peer, "tl2");
  // A frame type of its own, but it reaches the handlers as the same server-error event with
  // room-removed as the reason.
  peer.deliver(frame("room-removed", {{"roomId", "reading-room"}}));
  EXPECT_FALSE(client->intentForTesting().roomId);
  EXPECT_EQ(events.back(), "server-error room-removed");
}

// One field is missing in each frame: from in reacted, kind in react-throttled and at in
// room-message. They are dropped without an event and, unlike a broken snapshot, without touching
// the status.
TEST_F(PresenceClientTest, AnUnusableGestureOrRoomMessageLeavesTheRoomLive) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  ASSERT_EQ(client->status().phase, ConnectivityPhase::Live);
  events.clear();
  peer.deliver(frame("reacted", {{"fromId", "b2"}, {"to", kMe}, {"kind", "love"}}));
  peer.deliver(frame("react-throttled", {{"to", nullptr}}));
  peer.deliver(frame("room-message", {{"id", "m1"}, {"fromId", "b2"}, {"from", "Ash"}, {"text", "hi"}}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Live);
}

TEST_F(PresenceClientTest, InvalidSnapshotNeverReachesTheScreen) {
  FakeSocketPeer& peer = connect();
  client->joinRoom("reading-room");
  events.clear();
  // One bad occupant spoils the whole snapshot. The own entry is valid, but b2 has no seatId, and
  // no welcome is raised, because a room shown in part would look like a room with fewer people.
  Json broken = occupant("b2", "w1");
  broken.erase("seatId");
  peer.deliver(welcome({occupant(kMe, "tl1"), broken}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(client->status(), (ConnectivityStatus{ConnectivityPhase::Unavailable, 0, std::string("unexpected-data")}));
  EXPECT_EQ(peer.state(), SocketState::Open) << "the connection stays; the next snapshot repairs";
  peer.deliver(welcome());
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Live);
  EXPECT_EQ(events, (Strings{"welcome 0 " + std::string(kMe)}));
}

TEST_F(PresenceClientTest, RoomStateIsUsedOnlyAfterAWelcome) {
  FakeSocketPeer& peer = connect();
  client->joinRoom("reading-room");
  events.clear();
  // The frame is delivered once before and once after the welcome, and only the second delivery
  // counts. It is reported as a welcome event, with the number of occupants, 1, and with the own
  // id in place of someone-else.
  std::string roomState =
      frame("room-state", {{"occupants", {occupant("b2", "w1")}}, {"serverTime", 5}, {"you", "someone-else"}});
  peer.deliver(roomState);
  EXPECT_TRUE(events.empty());
  peer.deliver(welcome());
  peer.deliver(roomState);
  EXPECT_EQ(events, (Strings{"welcome 0 " + std::string(kMe), "welcome 1 " + std::string(kMe)}))
      << "the own id from the welcome overrides";
}

TEST_F(PresenceClientTest, SendingOnlyWhileOpenAndNothingIsQueued) {
  EXPECT_FALSE(client->react(std::nullopt, "hello"));
  EXPECT_FALSE(client->roomMessage("hi"));
  FakeSocketPeer& peer = connect();
  EXPECT_TRUE(client->react("b2", "love"));
  EXPECT_TRUE(client->roomMessage("hi"));
  // The list shows that the two refused calls are gone for good: had they been queued, react and
  // room-message would each appear twice.
  EXPECT_EQ(sentTypes(peer), (Strings{"authenticate", "react", "room-message"}));
}

TEST_F(PresenceClientTest, SnapshotTimeLimitClosesAndReconnects) {
  FakeSocketPeer& peer = connect();
  // The room is asked for, but its welcome does not come. The client must not wait on such a
  // connection for ever, so it closes the socket itself and starts over.
  client->joinRoom("reading-room");
  // The clock goes exactly to the limit, so the timer has to fire at the limit and not a moment
  // after it.
  fake.loop.advance(kSnapshotTimeoutMs);
  EXPECT_EQ(client->status(), (ConnectivityStatus{ConnectivityPhase::Unavailable, 0, std::string("timeout")}));
  EXPECT_EQ(peer.closeCode(), 1000) << "the silent connection is closed";
  EXPECT_TRUE(waitForSocket(2)) << "and a new one opened";
}

TEST_F(PresenceClientTest, StatusFollowsTheConnection) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  // Cleared once the room is live, so the first status recorded afterwards is the effect of the
  // drop.
  statuses.clear();
  FakeSocketPeer& next = reconnect(peer);
  next.deliver(welcome());
  // Only the first and the last status are fixed, and those in between may vary. The assertion
  // also has to come first because front() and back() need a list that is not empty.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), (ConnectivityStatus{ConnectivityPhase::Stale, 0, std::nullopt}));
  EXPECT_EQ(statuses.back(), (ConnectivityStatus{ConnectivityPhase::Live, 0, std::nullopt}));
}

TEST_F(PresenceClientTest, BackOffGrowsWithEachFailedAttemptAndResetsOnAuthentication) {
  // One value for each of the four waits: 500, 1000 and 2000 ms in the loop, then the 4000 ms
  // before the attempt that succeeds.
  fake.random.queueValues({0.5, 0.5, 0.5, 0.5});
  provider->failFromNowOn("authentication-challenge-failed");
  client->watchLobby();
  client->connect();
  fake.loop.runTasks();
  // After attempts 0, 1, 2: 500, 1000, 2000 ms (a factor of exactly 1).
  for (double delay : {500.0, 1000.0, 2000.0}) {
    // Attempts are counted by the session requests in forced, since a failing provider means that
    // no socket opens. Each wait is checked one millisecond early, where no new request may exist,
    // and then at its exact end.
    std::size_t calls = provider->forced.size();
    fake.loop.advance(delay - 1);
    EXPECT_EQ(provider->forced.size(), calls) << delay;
    fake.loop.advance(1);
    EXPECT_EQ(provider->forced.size(), calls + 1) << delay;
  }
  EXPECT_EQ(client->intentForTesting().attempt, 4) << "four failures: the first try and three retries";
  // A first attempt that fails is also reported as a lost connection, although none was ever up.
  EXPECT_EQ(events.front(), "connection down");
  provider->succeedFromNowOn();
  // The fourth failure doubled the wait once more. This time the provider answers, so the first
  // socket of the whole test opens.
  fake.loop.advance(4000);
  ASSERT_EQ(fake.sockets.count(), 1u);
  fake.sockets.last().accept();
  authenticate(fake.sockets.last());
  EXPECT_EQ(client->intentForTesting().attempt, 0);
}

TEST_F(PresenceClientTest, RefusedTokenIsRenewedWithForce) {
  FakeSocketPeer& peer = connect();
  peer.deliver(frame("auth-required"));
  EXPECT_EQ(peer.closeCode(), 1000);
  fake.loop.runTasks();
  EXPECT_TRUE(waitForSocket(2));
  // The flag recorded with each session request: plain for the first, forced after the refusal.
  // Without force a token that still looks fresh could be used again, and the service would refuse
  // it again.
  EXPECT_EQ(provider->forced, (std::vector<bool>{false, true}));
  FakeSocketPeer& next = fake.sockets.last();
  next.accept();
  EXPECT_EQ(sent(next, 0)["accessToken"], "token-2");
}

// The effect of retry() depends on the connection. An open one sends hello again, a closed one is
// reopened without waiting, and one that is still opening is closed to make way for a new attempt.
TEST_F(PresenceClientTest, RetryShortcutsTheBackOff) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  client->retry();
  EXPECT_EQ(sentTypes(peer).back(), "hello") << "open: the scope is asked for again";
  peer.drop(1006);
  fake.loop.runTasks();
  // The clock stands still between the drop and the count, so the second socket cannot come from a
  // back-off delay that ran out.
  client->retry();
  fake.loop.runTasks();
  EXPECT_EQ(fake.sockets.count(), 2u) << "closed: a connection is opened at once";
  // The second socket was never accepted, so this call meets a connection that is still opening.
  client->retry();
  EXPECT_EQ(fake.sockets.last().closeCode(), 1000) << "opening: closed so the next attempt starts";
}

// --- prepared room ---

TEST_F(PresenceClientTest, PreparedRoomHoldsEventsUntilJoined) {
  // Preparing sends hello before the user joins, and the events that follow are held in order.
  // joinRoom() then hands them over at once, without asking the service again.
  FakeSocketPeer& peer = connect();
  client->watchLobby();
  client->prepareRoom("reading-room");
  EXPECT_EQ(sentTypes(peer), (Strings{"authenticate", "watch-lobby", "hello"}));
  client->prepareRoom("reading-room");
  EXPECT_EQ(peer.sent().size(), 3u) << "already prepared";
  events.clear();
  peer.deliver(welcome());
  peer.deliver(frame("sat", {{"occupant", occupant("b2", "w1")}}));
  peer.deliver(frame("lobby", {{"rooms", Json::array()}}));
  EXPECT_TRUE(events.empty()) << "held, and the lobby ignored";
  // The welcome and the sat frame are held; the lobby frame is not among them.
  EXPECT_EQ(client->intentForTesting().preparedRoomEvents, 2u);
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Live);

  std::vector<std::string> roomEvents;
  PresenceHandlers room;
  room.welcome = [&](auto&, auto&, auto&, auto&, double) { roomEvents.push_back("welcome"); };
  room.sat = [&](const Occupant& o) { roomEvents.push_back("sat " + o.id); };
  // Handlers are replaced while events are being held. The held ones go to the handlers in place
  // when joinRoom() is called, so a new screen can register first and then receive the room from
  // its welcome on.
  client->on(room);
  client->joinRoom("reading-room");
  EXPECT_EQ(roomEvents, (Strings{"welcome", "sat b2"}));
  EXPECT_EQ(peer.sent().size(), 3u) << "no new hello";
  EXPECT_FALSE(client->intentForTesting().preparedRoomId);
  peer.deliver(frame("sat", {{"occupant", occupant("c3", "w2")}}));
  EXPECT_EQ(roomEvents.back(), "sat c3") << "dispatched directly once joined";
}

TEST_F(PresenceClientTest, TwoHundredDeltasOverflowThePreparedRoom) {
  FakeSocketPeer& peer = connect();
  client->prepareRoom("reading-room");
  peer.deliver(welcome());
  // The welcome and the first 127 deltas fill the 128 places, and the next delta overflows. The
  // remaining 72 arrive after that and must not be held again, which is why the count is 0 and not
  // 72.
  for (int i = 0; i < 200; ++i) peer.deliver(frame("presence", {{"id", "b2"}, {"state", i % 2 ? "away" : "here"}}));
  EXPECT_TRUE(client->intentForTesting().preparedRoomOverflowed);
  EXPECT_EQ(client->intentForTesting().preparedRoomEvents, 0u);
  events.clear();
  // With events lost, a replay would show a wrong room, so joining gives up the held ones and
  // requests a new snapshot.
  client->joinRoom("reading-room");
  EXPECT_TRUE(events.empty()) << "nothing replayed";
  EXPECT_EQ(sentTypes(peer).back(), "hello") << "asked again instead";
  // The hello from preparing and the one from joining are the same text, so counting the last
  // frame finds both.
  EXPECT_EQ(std::count(peer.sent().begin(), peer.sent().end(), peer.sent().back()), 2);
}

TEST_F(PresenceClientTest, TheLimitIsOneHundredTwentyEightHeldEvents) {
  FakeSocketPeer& peer = connect();
  client->prepareRoom("reading-room");
  peer.deliver(welcome());
  // The welcome takes a place of its own, so 127 deltas reach the limit of 128 exactly and the
  // next one exceeds it.
  for (int i = 0; i < 127; ++i) peer.deliver(frame("left", {{"id", "p" + std::to_string(i)}}));
  EXPECT_FALSE(client->intentForTesting().preparedRoomOverflowed);
  EXPECT_EQ(client->intentForTesting().preparedRoomEvents, 128u);
  peer.deliver(frame("left", {{"id", "one-too-many"}}));
  EXPECT_TRUE(client->intentForTesting().preparedRoomOverflowed);
  // A fresh welcome starts over.
  peer.deliver(welcome());
  // A welcome is a complete snapshot, so the deltas lost before it no longer matter. Joining then
  // replays this one event and none of the earlier ones.
  EXPECT_FALSE(client->intentForTesting().preparedRoomOverflowed);
  events.clear();
  client->joinRoom("reading-room");
  EXPECT_EQ(events, (Strings{"welcome 0 " + std::string(kMe)}));
}

TEST_F(PresenceClientTest, DropWhilePreparedInvalidatesTheHeldEvents) {
  FakeSocketPeer& peer = connect();
  client->prepareRoom("reading-room");
  peer.deliver(welcome());
  // What was held came from the old connection and says nothing about changes during the gap. The
  // new connection prepares the room again with hello, and joining asks once more where it would
  // otherwise replay the old welcome.
  FakeSocketPeer& next = reconnect(peer);
  EXPECT_EQ(sentTypes(next), (Strings{"authenticate", "hello"}));
  client->joinRoom("reading-room");
  EXPECT_EQ(sentTypes(next), (Strings{"authenticate", "hello", "hello"}));
}

TEST_F(PresenceClientTest, RejectedPreparedRoomIsHandedOverWithoutARoom) {
  FakeSocketPeer& peer = connect();
  client->prepareRoom("reading-room-2");
  peer.deliver(
      frame("error", {{"reason", "room-full"}, {"roomId", "reading-room-2"}, {"suggestedRoomId", "reading-room"}}));
  // Cleared after the refusal has arrived, so the event checked below must come from joinRoom().
  // The error was held like other room events and is delivered when the user joins; the refused
  // room does not become the intent.
  events.clear();
  client->joinRoom("reading-room-2");
  EXPECT_EQ(events, (Strings{"server-error room-full"}));
  EXPECT_FALSE(client->intentForTesting().roomId);
}

TEST_F(PresenceClientTest, JoiningAnotherRoomBeginsAFreshScope) {
  FakeSocketPeer& peer = connect();
  client->prepareRoom("reading-room");
  peer.deliver(welcome());
  // The welcome being held belongs to reading-room and must not count for another room. It is
  // discarded with the preparation, and the phase returns to Checking until reading-room-3 has
  // sent a snapshot of its own.
  client->joinRoom("reading-room-3");
  EXPECT_FALSE(client->intentForTesting().preparedRoomId);
  EXPECT_EQ(client->intentForTesting().roomId, "reading-room-3");
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Checking);
  EXPECT_EQ(lastSent(peer)["roomId"], "reading-room-3");
}

TEST_F(PresenceClientTest, WatchingTheLobbyDropsTheRoomIntent) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  // Seat, presence and screen are set to values other than their defaults, so the checks below
  // show that they were cleared and not merely untouched.
  sitDown(peer, "tl3", PresenceState::Away);
  client->setWatching(std::nullopt);
  client->watchLobby();
  auto intent = client->intentForTesting();
  EXPECT_FALSE(intent.roomId);
  EXPECT_TRUE(intent.watchingLobby);
  EXPECT_FALSE(intent.lastSitSeat);
  EXPECT_FALSE(intent.watchingIntentSet);
  EXPECT_EQ(intent.currentPresence, PresenceState::Here);
  EXPECT_EQ(lastSent(peer)["t"], "watch-lobby");
  // The room was live, but the lobby has not answered yet, so the status may not carry over from
  // one scope to the other.
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Checking);
}

TEST_F(PresenceClientTest, InvalidLobbyIsRejectedOnlyWhileWatchingTheLobby) {
  FakeSocketPeer& peer = connect();
  client->watchLobby();
  // Both entries are well formed on their own, and only the repeated id a makes the list invalid.
  // The list is refused as a whole; the second entry is not just skipped.
  std::string duplicate = frame("lobby", {{"rooms", Json::parse(R"([
      {"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true},
      {"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":false}])")}});
  events.clear();
  peer.deliver(duplicate);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(client->status().reason, "unexpected-data");
}

TEST_F(PresenceClientTest, AccountFromTheServiceShapesTheIdentity) {
  EXPECT_EQ(client->identity().id.size(), 36u) << "a random identity before any account";
  FakeSocketPeer& peer = connect();
  EXPECT_EQ(client->identity().id, kMe);
  // Several rules meet in this frame: an empty displayName keeps the old name, an avatar path is
  // completed with the service's address, city becomes the place, and country goes to origin
  // unchanged. The ban permission alone does not allow moderating.
  peer.deliver(frame("account", {{"account",
                                  {{"id", kMe},
                                   {"status", "active"},
                                   {"displayName", ""},
                                   {"avatarUrl", "/v1/avatars/me.jpg"},
                                   {"city", "Porto"},
                                   {"country", "pt"},
                                   {"permissions", {{"ban", true}}}}}}));
  const LocalIdentity& identity = client->identity();
  EXPECT_EQ(identity.name, "Wren") << "an empty name does not replace";
  EXPECT_EQ(identity.avatarUrl, "http://127.0.0.1:8787/v1/avatars/me.jpg");
  EXPECT_EQ(identity.place, "Porto");
  EXPECT_EQ(identity.origin, "pt");
  EXPECT_TRUE(client->canBan());
  EXPECT_FALSE(client->canModerate());
  EXPECT_EQ(client->accountId(), kMe);
  // Here the fields are absent, and that means removed: the avatar and the place are cleared,
  // unlike the name above, which an empty value did not replace.
  peer.deliver(frame("account", {{"account", {{"id", kMe}, {"status", "active"}}}}));
  EXPECT_FALSE(client->identity().avatarUrl) << "removed when the account has none";
  EXPECT_FALSE(client->identity().place);
}

}  // namespace
}  // namespace lanternby::presence::testing
