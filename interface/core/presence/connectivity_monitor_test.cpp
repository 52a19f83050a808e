/*
 * Drives the monitor through scopes, drops, snapshots and timeouts on a fake loop, then compares
 * the statuses it published. Plain fixture members play the client: the option callbacks read
 * hasScope, offline and attempt and count timeouts, so a test can change them in the middle of a
 * flow. Waits are measured against the 9000 ms snapshot limit.
 */
#include "connectivity_monitor.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_loop.h"

namespace lanternby::presence {
namespace {

using Phase = ConnectivityPhase;

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest()
      : monitor(loop.scheduler(), {.hasScopeIntent = [this] { return hasScope; },
                                   .isOffline = [this] { return offline; },
                                   .attempt = [this] { return attempt; },
                                   .onTimeout = [this] { ++timeouts; }}) {
    monitor.setHandler([this](const ConnectivityStatus& status) { published.push_back(status); });
    // setHandler() reports the current status at once; clearing it leaves each test with just what
    // follows.
    published.clear();
  }

  FakeLoop loop;
  bool hasScope = true;
  bool offline = false;
  int attempt = 0;
  int timeouts = 0;
  std::vector<ConnectivityStatus> published;
  // Declared last, so it is built after the loop it is given and destroyed before the members its
  // callbacks read.
  ConnectivityMonitor monitor;
};

TEST_F(MonitorTest, HandlerHearsTheCurrentStatusAtOnce) {
  std::vector<ConnectivityStatus> heard;
  monitor.setHandler([&](const ConnectivityStatus& status) { heard.push_back(status); });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (ConnectivityStatus{Phase::Checking, 0, std::nullopt}));
}

TEST_F(MonitorTest, ScopeThenSnapshotThenDropThenSnapshot) {
  monitor.beginScope(0);
  monitor.confirm(0);
  monitor.reconnect(0);
  monitor.reconnect(1);  // a second drop: only the attempt changes
  monitor.confirm(0);
  std::vector<ConnectivityStatus> expected = {
      {Phase::Live, 0, std::nullopt},
      {Phase::Stale, 0, std::nullopt},
      {Phase::Stale, 1, std::nullopt},
      {Phase::Live, 0, std::nullopt},
  };
  EXPECT_EQ(published, expected) << "checking was already the status, so it is not published again";
}

TEST_F(MonitorTest, DropBeforeAnySnapshotIsReconnecting) {
  monitor.beginScope(0);
  monitor.reconnect(0, std::string(kReasonOffline));
  // beginScope(0) equals the initial status and publishes nothing, so the drop is the single
  // entry.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], (ConnectivityStatus{Phase::Reconnecting, 0, std::string("offline")}));
}

TEST_F(MonitorTest, NoSnapshotInNineSecondsIsUnavailable) {
  monitor.beginScope(0);
  loop.advance(8999);
  EXPECT_TRUE(published.empty());
  // Changed after the timer was armed, to show that the attempt is read when the timer fires.
  attempt = 2;
  loop.advance(1);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], (ConnectivityStatus{Phase::Unavailable, 2, std::string("timeout")}));
  EXPECT_EQ(timeouts, 1);

  // Repeated drops keep it unavailable, unless the device went offline.
  monitor.reconnect(3);
  // Without a reason the status stays as it was, with attempt 2 and not 3.
  EXPECT_EQ(published.size(), 1u);
  monitor.reconnect(3, std::string(kReasonOffline));
  EXPECT_EQ(published.back(), (ConnectivityStatus{Phase::Reconnecting, 3, std::string("offline")}));
}

TEST_F(MonitorTest, OfflineDeviceTimesOutAsOffline) {
  offline = true;
  monitor.beginScope(0);
  loop.advance(kSnapshotTimeoutMs);
  EXPECT_EQ(published.back().reason, "offline");
}

TEST_F(MonitorTest, TimerIsStoppedBySnapshotsAndRejections) {
  monitor.beginScope(0);
  monitor.confirm(0);
  // Well past 9000 ms, so a timer left running would have been counted.
  loop.advance(20000);
  EXPECT_EQ(timeouts, 0);
  monitor.beginScope(0);
  monitor.reject(0);
  loop.advance(20000);
  EXPECT_EQ(timeouts, 0);
  EXPECT_EQ(published.back(), (ConnectivityStatus{Phase::Unavailable, 0, std::string("unexpected-data")}));
}

// The first timeout falls at 5000 + 4000 = 9000 ms from beginScope(). After the retry, 5000 + 5000
// = 10000 ms pass without one, because the limit began again at 5000; the last 4000 complete the
// new 9000.
TEST_F(MonitorTest, ReconnectKeepsARunningTimerButAuthenticationRestartsIt) {
  monitor.beginScope(0);
  loop.advance(5000);
  monitor.reconnect(0);
  loop.advance(4000);
  EXPECT_EQ(timeouts, 1) << "the drop did not restart the limit";

  monitor.retry(0);
  loop.advance(5000);
  monitor.authenticated(0);
  loop.advance(5000);
  EXPECT_EQ(timeouts, 1) << "authentication restarted the limit";
  loop.advance(4000);
  EXPECT_EQ(timeouts, 2);
}

TEST_F(MonitorTest, WithoutAScopeNothingIsAwaited) {
  hasScope = false;
  // Both calls return before they set the awaiting flag or arm the timer.
  monitor.reconnect(1);
  monitor.retry(1);
  loop.advance(20000);
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(timeouts, 0);
}

TEST_F(MonitorTest, RetryAfterASnapshotIsStale) {
  monitor.beginScope(0);
  monitor.confirm(0);
  monitor.retry(0);
  EXPECT_EQ(published.back().phase, Phase::Stale);
}

TEST_F(MonitorTest, DestroyedMonitorIsSilent) {
  monitor.beginScope(0);
  monitor.destroy();
  loop.advance(20000);
  monitor.confirm(0);
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(timeouts, 0);
}

}  // namespace
}  // namespace lanternby::presence
