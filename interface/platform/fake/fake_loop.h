// FakeLoop: a manual clock and event loop for native tests. Time stands still until the test
// moves it; then every timer that falls due runs in time order, including timers scheduled by
// the callbacks that run meanwhile.
//
//   FakeLoop loop;
//   loop.scheduler().setTimeout(100, [&] { ... });
//   loop.advance(100);      // runs it
//   loop.runFrames(2);      // two animation frames, 16 ms apart
//   loop.runIdle();         // every pending idle callback, timedOut = false
//
// Rules (chosen to match browsers where it matters):
// - A timeout of delay d scheduled at time t is due at t + max(d, 0); timers due at the same
//   time run in the order they were scheduled. postTask is a zero-delay timeout.
// - An interval of period p (at least 1 ms) next falls due p after its previous due time.
// - Animation frames run only in runFrames(): each frame first advances the clock by the frame
//   interval (running due timers), then runs the frame callbacks requested before the frame
//   began; callbacks requested inside a frame wait for the next one.
// - Idle callbacks run in runIdle() with timedOut = false, or when their timeout passes during
//   advance() with timedOut = true.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "interface/platform/scheduler.h"

namespace lanternby {

class FakeLoop final : public Clock, public Scheduler {
 public:
  // 2026-03-04 12:00:00 UTC, a Wednesday: a fixed, ordinary instant to start from.
  static constexpr double kDefaultWallMs = 1772625600000.0;
  static constexpr double kFrameIntervalMs = 16.0;

  FakeLoop();
  ~FakeLoop() override;
  FakeLoop(const FakeLoop&) = delete;
  FakeLoop& operator=(const FakeLoop&) = delete;

  Clock& clock() { return *this; }
  Scheduler& scheduler() { return *this; }

  // --- Clock ---
  double nowMs() override { return m_wallMs; }
  double monotonicMs() override { return m_monotonicMs; }

  // --- Scheduler ---
  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;
  TimerId setInterval(double periodMs, std::function<void()> callback) override;
  void clearInterval(TimerId id) override;
  TimerId requestFrame(std::function<void(double frameMs)> callback) override;
  void cancelFrame(TimerId id) override;
  bool hasIdleCallback() override { return m_hasIdle; }
  TimerId requestIdle(std::function<void(bool timedOut)> callback, double timeoutMs) override;
  void cancelIdle(TimerId id) override;
  void postTask(std::function<void()> callback) override;

  // --- driving ---
  // Moves both clocks forward by ms, running every timer that falls due on the way.
  void advance(double ms);
  // Runs what is due now (zero-delay timeouts and posted tasks) without moving the clock.
  void runTasks() { advance(0); }
  // Runs n animation frames, each intervalMs after the previous one.
  void runFrames(int n = 1, double intervalMs = kFrameIntervalMs);
  // Runs every idle callback pending now (callbacks requested meanwhile wait for the next call).
  void runIdle();

  // Sets the wall clock (Date.now) without running timers; the monotonic clock is untouched,
  // as when the user changes the system time.
  void setWallClock(double epochMs) { m_wallMs = epochMs; }
  void setHasIdleCallback(bool has) { m_hasIdle = has; }

  // --- inspection ---
  std::size_t pendingTimers() const;  // timeouts, intervals and posted tasks
  std::size_t pendingFrames() const { return m_frames.size(); }
  std::size_t pendingIdle() const { return m_idle.size(); }
  // Monotonic time at which the next timer falls due, or a negative number when none is pending.
  double nextDueMs() const;

 private:
  enum class Kind { Timeout, Interval, IdleDeadline };
  struct Timer {
    Kind kind;
    double dueMs;
    double periodMs;
    std::uint64_t sequence;  // ties at equal due times run in scheduling order
    std::shared_ptr<std::function<void()>> callback;
  };
  struct Idle {
    TimerId deadlineTimer = 0;  // 0 when the idle callback has no timeout
    std::function<void(bool)> callback;
  };

  TimerId addTimer(Kind kind, double delayMs, double periodMs, std::function<void()> callback);
  // The id of the timer that falls due first at or before limitMs, or 0.
  TimerId nextDue(double limitMs) const;
  void runIdleEntry(TimerId id, bool timedOut);

  double m_wallMs = kDefaultWallMs;
  double m_monotonicMs = 0;
  bool m_hasIdle = true;
  TimerId m_nextId = 1;
  std::uint64_t m_nextSequence = 1;
  std::map<TimerId, Timer> m_timers;
  std::map<TimerId, std::function<void(double)>> m_frames;  // ids grow, so map order is request order
  std::map<TimerId, Idle> m_idle;
};

}  // namespace lanternby
