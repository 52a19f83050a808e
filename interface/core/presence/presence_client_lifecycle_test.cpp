// The presence client across hand-offs, stopping messages, the page lifecycle in a browser, the
// quit inside the host, and its own end.
#include "presence_client_fixture_for_testing.h"

namespace lanternby::presence::testing {
namespace {

using Strings = std::vector<std::string>;

// A hand-off runs here from start to end: the frame arrives on a, a second socket b opens after
// the delay, and a is closed only when b has received its welcome. The state of a is checked
// between the steps, so a close that comes too early fails at the step where it happens.
TEST_F(PresenceClientTest, HandoffKeepsTheOldConnectionUntilTheNewOneHasTheRoom) {
  FakeSocketPeer& a = connect();
  enterRoom(a);
  sitDown(a, "tl3");
  a.deliver(frame("server-handoff", {{"retryAfterMs", 60000}}));
  // Stopping at 4999 ms and then adding a single millisecond pins the limit exactly; one advance
  // of 5000 ms would also pass if the delay were shorter.
  fake.loop.advance(4999);
  EXPECT_EQ(fake.sockets.count(), 1u);
  fake.loop.advance(1);
  ASSERT_EQ(fake.sockets.count(), 2u) << "the delay is clamped to 5 s";
  FakeSocketPeer& b = fake.sockets.last();

  // Cleared once b exists, so the empty check below can only be about the frame delivered to a,
  // and the last check covers the whole exchange of a for b.
  events.clear();
  a.deliver(frame("sat", {{"occupant", occupant("b2", "w1")}}));
  EXPECT_TRUE(events.empty()) << "the old connection is no longer listened to";
  EXPECT_EQ(a.state(), SocketState::Open);

  b.accept();
  authenticate(b);
  EXPECT_EQ(sentTypes(b), (Strings{"authenticate", "hello", "sit"}));
  EXPECT_EQ(a.state(), SocketState::Open) << "kept until the new connection has its snapshot";
  b.deliver(welcome({occupant(kMe, "tl3")}));
  EXPECT_EQ(a.closeCode(), 1000) << "completed: the old connection is closed";
  EXPECT_EQ(std::count(events.begin(), events.end(), "connection down"), 0) << "no visible gap";
}

// The scope is the lobby here, so the third connection is complete with a lobby frame where a room
// would need a welcome. The second socket is refused, the client goes back to a, and the next try
// follows 1000 ms later.
TEST_F(PresenceClientTest, HandoffThatFailsFallsBackToTheOldConnectionAndRetries) {
  FakeSocketPeer& a = connect();
  client->watchLobby();
  a.deliver(frame("server-handoff", {{"retryAfterMs", -5}}));
  fake.loop.runTasks();
  ASSERT_EQ(fake.sockets.count(), 2u) << "a negative delay opens at once";
  fake.sockets.last().refuse();
  fake.loop.runTasks();
  EXPECT_EQ(a.state(), SocketState::Open);
  // The gesture goes through the client, so its return value together with the last frame on a
  // shows which socket the client now sends on.
  EXPECT_TRUE(client->react(std::nullopt, "hello")) << "the old connection is current again";
  EXPECT_EQ(sentTypes(a).back(), "react");
  fake.loop.advance(999);
  EXPECT_EQ(fake.sockets.count(), 2u);
  fake.loop.advance(1);
  ASSERT_EQ(fake.sockets.count(), 3u) << "retried after a second";
  FakeSocketPeer& c = fake.sockets.last();
  c.accept();
  authenticate(c);
  EXPECT_EQ(sentTypes(c), (Strings{"authenticate", "watch-lobby"}));
  c.deliver(frame("lobby", {{"rooms", Json::array()}}));
  EXPECT_EQ(a.closeCode(), 1000) << "a lobby completes a lobby hand-off";
}

// Neither a room nor the lobby was asked for, so there is no snapshot to wait for and a can be
// closed as soon as b is authenticated.
TEST_F(PresenceClientTest, HandoffWithoutAScopeCompletesAtAuthentication) {
  FakeSocketPeer& a = connect();
  a.deliver(frame("server-handoff", {{"retryAfterMs", 0}}));
  fake.loop.runTasks();
  FakeSocketPeer& b = fake.sockets.last();
  b.accept();
  authenticate(b);
  EXPECT_EQ(a.closeCode(), 1000);
}

TEST_F(PresenceClientTest, HandoffWhoseSessionFailsRetriesWhileTheOldConnectionLives) {
  provider->lifetimeMs = 10 * 60'000;  // never fresh enough to reuse: every connection asks anew
  FakeSocketPeer& a = connect();
  // Queued after connect(), so the first connection does not use the failures up. They fall at 0
  // ms and 1000 ms, and the socket opens at 2000 ms. The session is asked for before a socket is
  // opened, which is why a failure leaves the count at 1.
  provider->queueFailure("authentication-challenge-failed");
  provider->queueFailure("authentication-challenge-failed");
  a.deliver(frame("server-handoff", {{"retryAfterMs", 0}}));
  fake.loop.advance(0);
  EXPECT_EQ(fake.sockets.count(), 1u) << "first failure";
  fake.loop.advance(1000);
  EXPECT_EQ(fake.sockets.count(), 1u) << "second failure";
  fake.loop.advance(1000);
  EXPECT_EQ(fake.sockets.count(), 2u) << "third try opens";
  EXPECT_EQ(a.state(), SocketState::Open);
  EXPECT_EQ(std::count(events.begin(), events.end(), "connection down"), 0);
}

TEST_F(PresenceClientTest, OldConnectionClosingFirstLeavesTheNewOneAlone) {
  FakeSocketPeer& a = connect();
  client->watchLobby();
  a.deliver(frame("server-handoff", {{"retryAfterMs", 0}}));
  fake.loop.runTasks();
  FakeSocketPeer& b = fake.sockets.last();
  // The old socket goes away before b is even accepted. With b already on its way this must not be
  // reported as a lost connection, and b still has to ask for the lobby itself.
  a.drop(1001);
  fake.loop.runTasks();
  EXPECT_EQ(std::count(events.begin(), events.end(), "connection down"), 0);
  b.accept();
  authenticate(b);
  EXPECT_EQ(sentTypes(b), (Strings{"authenticate", "watch-lobby"}));
}

TEST_F(PresenceClientTest, BannedAccountStopsForGood) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  std::vector<std::string> notices;
  // The callback writes into notices by reference. That vector is declared first and therefore
  // destroyed after the registration.
  Registration listener = fake.dom.listen(kWindowTarget, "lanternby-account-banned",
                                          [&](DomEvent& event) { notices.push_back(event.detailJson); });
  peer.deliver(frame("account-banned", {{"until", "2026-04-01T00:00:00Z"}, {"reference", "R-7"}}));
  EXPECT_EQ(events.back(), "account-banned");
  ASSERT_EQ(notices.size(), 1u);
  // The frame carries no discord value, but the notice must still hold the key, with null.
  // Comparing parsed values keeps spacing out of the check.
  EXPECT_EQ(*parseJson(notices[0]),
            (Json{{"until", "2026-04-01T00:00:00Z"}, {"reference", "R-7"}, {"discord", nullptr}}));
  EXPECT_EQ(provider->forgets, 1) << "the session is forgotten";
  EXPECT_FALSE(auth->account());
  peer.drop(1008);
  // A minute is far longer than the first back-off delays of 500, 1000 and 2000 ms, so a retry
  // still scheduled would show up as a second socket.
  fake.loop.advance(60000);
  EXPECT_EQ(fake.sockets.count(), 1u) << "a dropped connection is not reopened";
  EXPECT_TRUE(client->intentForTesting().closed);
}

TEST_F(PresenceClientTest, OtherStoppingMessages) {
  struct Case {
    std::string frame;
    const char* notice;
    const char* detail;
    int forgets;
    // The status the remaining account must have; nullptr means that the account itself must be
    // gone.
    const char* statusAfter;
  };
  // Deletion forgets the session and clears the account, while the other rows keep both. The last
  // row checks that a missing minimumVersion turns into an explicit null.
  const Case cases[] = {
      {frame("account-deleted"), "lanternby-account-deleted", "null", 1, nullptr},
      {frame("profile-reset-required", {{"account", {{"id", kMe}, {"status", "review"}}}}),
       "lanternby-profile-reset-required", "null", 0, "review"},
      {frame("upgrade-required", {{"minimumVersion", "0.2.0"}}), "lanternby-upgrade-required",
       R"({"minimumVersion":"0.2.0"})", 0, "active"},
      {frame("upgrade-required"), "lanternby-upgrade-required", R"({"minimumVersion":null})", 0, "active"},
  };
  for (const Case& c : cases) {
    // Each row leaves its client with a closed intent, so the next one starts from a newly built
    // client.
    build();
    FakeSocketPeer& peer = connect();
    std::vector<std::string> details;
    Registration listener =
        fake.dom.listen(kWindowTarget, c.notice, [&](DomEvent& event) { details.push_back(event.detailJson); });
    peer.deliver(c.frame);
    ASSERT_EQ(details.size(), 1u) << c.notice;
    EXPECT_EQ(*parseJson(details[0]), *parseJson(c.detail)) << c.notice;
    EXPECT_EQ(provider->forgets, c.forgets) << c.notice;
    EXPECT_TRUE(client->intentForTesting().closed) << c.notice;
    if (c.statusAfter)
      EXPECT_EQ(auth->account()->status, c.statusAfter) << c.notice;
    else
      EXPECT_FALSE(auth->account()) << c.notice;
    // Compared with its own earlier value and not with 1, because previous rows may have left
    // sockets in the same fake.
    std::size_t sockets = fake.sockets.count();
    peer.drop(1008);
    fake.loop.advance(60000);
    EXPECT_EQ(fake.sockets.count(), sockets) << c.notice;
  }
}

TEST_F(PresenceClientTest, PageHiddenInARoomSendsPageExitAndTheDepartureNotice) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  // Leaving is reported on two channels: a frame on the socket and a POST with keepalive, which
  // lets the request outlive the page.
  fake.page.pageHide(false);
  EXPECT_EQ(lastSent(peer), (Json{{"t", "page-exit"}, {"kind", "close"}}));
  auto notices = fake.http.requestsTo("POST", "http://127.0.0.1:8787/v1/presence/departing");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].keepalive);
  EXPECT_EQ(notices[0].headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"authorization", "Bearer token-1"}, {"content-type", "application/json"}}));
  EXPECT_EQ(*parseJson(*notices[0].body), (Json{{"connectionId", "conn-1"}, {"kind", "close"}}));

  fake.page.pageShow(true);
  EXPECT_EQ(lastSent(peer), (Json{{"t", "page-resume"}}));

  // The reload event turns the kind of the next exit from close into update. The mark must not
  // survive the page being shown, or a real close later on would be announced as an update.
  fake.dom.dispatchCustomEvent(kWindowTarget, "lanternby-web-update-reload", "null");
  fake.page.pageHide(false);
  EXPECT_EQ(lastSent(peer)["kind"], "update");
  fake.page.pageShow(true);
  fake.page.pageHide(true);
  EXPECT_EQ(lastSent(peer)["kind"], "close") << "showing the page clears the planned reload";
}

TEST_F(PresenceClientTest, PageHiddenOutsideARoomSaysNothing) {
  FakeSocketPeer& peer = connect();
  client->watchLobby();
  // Taken after watchLobby(), which sends a frame of its own.
  std::size_t sent = peer.sent().size();
  fake.page.pageHide(false);
  EXPECT_EQ(peer.sent().size(), sent);
  EXPECT_TRUE(fake.http.requests().empty());
}

TEST_F(PresenceClientTest, NetworkLossAndReturn) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  fake.page.setOnline(false);
  // The status turns Stale as soon as the page reports the loss, while the socket is still open;
  // the drop comes only afterwards.
  EXPECT_EQ(client->status(), (ConnectivityStatus{ConnectivityPhase::Stale, 0, std::string("offline")}));
  peer.drop(1006);
  fake.loop.runTasks();
  fake.page.setOnline(true);
  fake.loop.runTasks();
  ASSERT_EQ(fake.sockets.count(), 2u) << "the network came back: retried at once";
  fake.sockets.last().accept();
  authenticate(fake.sockets.last());
  fake.sockets.last().deliver(welcome());
  EXPECT_EQ(client->status().phase, ConnectivityPhase::Live);
  std::size_t sockets = fake.sockets.count();
  fake.page.setOnline(false);
  fake.page.setOnline(true);
  EXPECT_EQ(fake.sockets.count(), sockets) << "live: nothing to retry";
}

TEST_F(PresenceClientTest, PageShownWhileNotLiveRetries) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  peer.drop(1006);
  fake.loop.runTasks();
  // The clock is not advanced after the drop, so the second socket comes from the page being shown
  // and not from a back-off delay running out.
  fake.page.pageShow(true);
  fake.loop.runTasks();
  EXPECT_EQ(fake.sockets.count(), 2u);
}

class HostPresenceClientTest : public PresenceClientTest {
 protected:
  HostPresenceClientTest() {
    fake.host.setInHost(true);
    // The host answers with JSON text, so the inner quotes belong to the value; the client sends
    // 0.1.10 without them.
    fake.host.answer("app_version", std::string(R"("0.1.10")"));
    // The client is built after the host flag and the version answer are set, so that it starts
    // out inside the host.
    build();
    fake.loop.runTasks();
  }
};

TEST_F(HostPresenceClientTest, QuitStandsTheUserUp) {
  ASSERT_EQ(fake.host.subscriptions().size(), 1u);
  EXPECT_EQ(fake.host.subscriptions()[0].event, "quor-quit");
  FakeSocketPeer& peer = connect();
  EXPECT_EQ(sent(peer, 0)["clientVersion"], "0.1.10") << "the host's version";
  enterRoom(peer);
  sitDown(peer, "tl3");
  // The result matches the single subscription checked above; after close() the same call gives 0.
  EXPECT_EQ(fake.host.emit("quor-quit"), 1);
  EXPECT_EQ(lastSent(peer), (Json{{"t", "stand"}}));
  fake.page.pageHide(false);
  EXPECT_EQ(lastSent(peer), (Json{{"t", "stand"}})) << "no page lifecycle inside the host";
}

TEST_F(HostPresenceClientTest, VersionFallsBackWhenTheHostCannotSay) {
  // The constructor has already set a good answer and built the client. Replacing it here still
  // takes effect, so the version in use was not fixed at construction. The fallback equals the
  // version sent in the browser tests.
  fake.host.answer("app_version", makeError("no such command"));
  FakeSocketPeer& peer = connect();
  EXPECT_EQ(sent(peer, 0)["clientVersion"], "0.1.0");
}

TEST_F(HostPresenceClientTest, CloseEndsTheQuitSubscription) {
  client->close();
  fake.loop.runTasks();
  // The end is checked from both sides: a quit finds nobody listening, and the host was told
  // through event_unlisten.
  EXPECT_EQ(fake.host.emit("quor-quit"), 0);
  EXPECT_FALSE(fake.host.invocationsOf("event_unlisten").empty());
}

TEST_F(PresenceClientTest, CloseStopsEverything) {
  FakeSocketPeer& peer = connect();
  enterRoom(peer);
  client->close();
  EXPECT_EQ(peer.closeCode(), 1000);
  // Cleared after close(), so whatever close() itself may raise is not judged here. The steps
  // below then prod the client through its timers, the page and the account.
  events.clear();
  fake.loop.advance(60000);
  EXPECT_EQ(fake.sockets.count(), 1u);
  EXPECT_TRUE(events.empty()) << "handlers emptied";
  fake.page.pageHide(false);
  EXPECT_TRUE(fake.http.requests().empty()) << "page listeners removed";
  auth->updateAccount(*readAccount(Json{{"id", kMe}, {"status", "active"}, {"displayName", "Later"}}));
  EXPECT_EQ(client->identity().name, "Wren") << "account subscription ended";
}

TEST_F(PresenceClientTest, DestroyingTheClientMidConnectionIsSafe) {
  client->connect();
  client.reset();  // the session is still on its way
  // Gives leftover tasks and timers their chance to run after the reset; one that still went on to
  // open a socket would raise the count.
  fake.loop.advance(60000);
  EXPECT_EQ(fake.sockets.count(), 0u);
}

}  // namespace
}  // namespace lanternby::presence::testing
