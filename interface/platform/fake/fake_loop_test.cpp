/*
 * Pins down the ordering and cancellation rules of the fake loop that other tests rely on. Most
 * tests register callbacks that write to a log or counter, drive the clock with advance(),
 * runFrames() or runIdle(), and compare what ran and when. The later ones go through the
 * Registration helpers, whose handles cancel their work when destroyed. Nothing runs between
 * driving calls, so the expected times are exact.
 */
#include "fake_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanternby {
namespace {

TEST(FakeLoop, RunsTimersInDueOrderIncludingOnesScheduledMeanwhile) {
  FakeLoop loop;
  std::vector<std::string> log;
  auto note = [&](std::string what) {
    log.push_back(what + "@" + std::to_string(static_cast<int>(loop.monotonicMs())));
  };
  loop.setTimeout(30, [&] { note("c"); });
  loop.setTimeout(10, [&] {
    note("a");
    loop.setTimeout(5, [&] { note("nested"); });  // due at 15, before c
    loop.setTimeout(100, [&] { note("late"); });  // due at 110, after the advance
  });
  loop.setTimeout(10, [&] { note("b"); });  // same due time as a: runs after it
  // Scheduled last but due at 0, so it comes first: due time decides before scheduling order does.
  loop.postTask([&] { note("task"); });
  loop.advance(50);
  EXPECT_EQ(log, (std::vector<std::string>{"task@0", "a@10", "b@10", "nested@15", "c@30"}));
  EXPECT_EQ(loop.monotonicMs(), 50);
  EXPECT_EQ(loop.pendingTimers(), 1u);
  // The callback that ran at 10 asked for 100 more, so the remaining timer is due at 110 although
  // the clock stands at 50.
  EXPECT_EQ(loop.nextDueMs(), 110);
}

TEST(FakeLoop, ClearedTimersDoNotRunEvenWhenClearedByAnEarlierTimer) {
  FakeLoop loop;
  int ran = 0;
  TimerId later = loop.setTimeout(20, [&] { ++ran; });
  // Runs at 10, inside the same advance() that would reach the other timer at 20, so the loop must
  // notice removals between callbacks.
  loop.setTimeout(10, [&] { loop.clearTimeout(later); });
  loop.advance(100);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(FakeLoop, IntervalsRepeatFromTheirDueTimeUntilCleared) {
  FakeLoop loop;
  std::vector<double> at;
  // Declared before the callback that captures it by reference; by the time the interval first
  // fires, the assignment below has stored the real id.
  TimerId id = 0;
  id = loop.setInterval(20, [&] {
    at.push_back(loop.monotonicMs());
    if (at.size() == 3) loop.clearInterval(id);
  });
  loop.advance(45);
  EXPECT_EQ(at, (std::vector<double>{20, 40}));
  // The clock stopped at 45, yet the third run comes at 60, not 65: the interval counts from its
  // last due time, not from where an advance() ended.
  loop.advance(1000);
  EXPECT_EQ(at, (std::vector<double>{20, 40, 60}));
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(FakeLoop, WallClockMovesWithTimeAndCanBeSet) {
  FakeLoop loop;
  EXPECT_EQ(loop.nowMs(), FakeLoop::kDefaultWallMs);
  double wallInside = 0;
  // A callback sees the clock at its own due time, 250, and not at the end of the 1000 ms step.
  loop.setTimeout(250, [&] { wallInside = loop.nowMs(); });
  loop.advance(1000);
  EXPECT_EQ(wallInside, FakeLoop::kDefaultWallMs + 250);
  EXPECT_EQ(loop.nowMs(), FakeLoop::kDefaultWallMs + 1000);
  loop.setWallClock(5000);
  EXPECT_EQ(loop.nowMs(), 5000);
  EXPECT_EQ(loop.monotonicMs(), 1000);  // the monotonic clock ignores wall changes
}

TEST(FakeLoop, FramesRunOncePerFrameAndNewRequestsWaitForTheNextFrame) {
  FakeLoop loop;
  std::vector<std::string> log;
  TimerId second = 0;
  loop.requestFrame([&](double t) {
    log.push_back("first@" + std::to_string(static_cast<int>(t)));
    loop.cancelFrame(second);  // cancelled within the same frame: does not run
    loop.requestFrame([&](double t2) { log.push_back("again@" + std::to_string(static_cast<int>(t2))); });
  });
  second = loop.requestFrame([&](double) { log.push_back("second"); });
  loop.setTimeout(10, [&] { log.push_back("timer"); });
  // One frame first moves the clock by 16 ms, so the 10 ms timer runs before the frame callback,
  // which then receives 16.
  loop.runFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "first@16"}));
  // These frames fall at 32 and 48. A request is good for one frame only, so the repeated callback
  // appears once.
  loop.runFrames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "first@16", "again@32"}));
  EXPECT_EQ(loop.pendingFrames(), 0u);
}

TEST(FakeLoop, IdleCallbacksRunOnRequestOrAtTheirTimeout) {
  FakeLoop loop;
  std::vector<std::string> log;
  loop.requestIdle([&](bool timedOut) { log.push_back(timedOut ? "a-timeout" : "a-idle"); }, 500);
  loop.requestIdle([&](bool timedOut) { log.push_back(timedOut ? "b-timeout" : "b-idle"); }, 0);
  TimerId cancelled = loop.requestIdle([&](bool) { log.push_back("cancelled"); }, 100);
  loop.cancelIdle(cancelled);
  // Only the first request has a deadline still standing, at 500. The second has no timeout and
  // stays pending until runIdle(), however far the clock moves.
  loop.advance(600);
  EXPECT_EQ(log, (std::vector<std::string>{"a-timeout"}));
  loop.runIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a-timeout", "b-idle"}));
  EXPECT_EQ(loop.pendingIdle(), 0u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(FakeLoop, IdleWithoutPlatformSupportFallsBackToATimeout) {
  FakeLoop loop;
  loop.setHasIdleCallback(false);
  bool timedOut = false;
  double at = -1;
  // With idle support switched off, the callback is expected after the last argument, 80 ms, and
  // not the 600. The handle is kept in a variable because dropping it would cancel the request.
  Registration idle = loop.whenIdle([&](bool t) { timedOut = t, at = loop.monotonicMs(); }, 600, 80);
  loop.advance(100);
  EXPECT_EQ(at, 80);
  EXPECT_TRUE(timedOut);
}

TEST(FakeLoop, RegistrationsCancelTheirTimersWhenDestroyed) {
  FakeLoop loop;
  int ran = 0;
  {
    // The handles die at the end of this block, before the clock moves, so one timeout, one
    // interval and one frame request must all be gone by then.
    Registrations owned;
    owned += loop.after(10, [&] { ++ran; });
    owned += loop.every(10, [&] { ++ran; });
    owned += loop.nextFrame([&](double) { ++ran; });
  }
  loop.advance(100);
  loop.runFrames(2);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(loop.pendingTimers() + loop.pendingFrames(), 0u);
}

// An owner kept alive only by a pending callback, whose destructor cancels its other timers.
struct SelfCancelling {
  // Takes a second timer on the same loop, so destroying this object makes it call back into that
  // loop.
  explicit SelfCancelling(FakeLoop& loop) : other(loop.after(50, [] {})) {}
  ~SelfCancelling() { other.reset(); }
  Registration other;
};

TEST(FakeLoop, DestroyingTheLoopWithPendingCallbacksIsSafe) {
  auto loop = std::make_unique<FakeLoop>();
  auto owner = std::make_shared<SelfCancelling>(*loop);
  loop->setTimeout(10, [owner] {});
  // From here the pending callback holds the last reference. Destroying the loop destroys that
  // callback, then the owner, which tries to cancel its 50 ms timer while the loop's destructor is
  // still running.
  owner.reset();
  loop.reset();  // must not touch freed memory (AddressSanitizer checks)
}

}  // namespace
}  // namespace lanternby
