// Time and the event loop: wall and monotonic clocks, timeouts, intervals, animation frames,
// idle callbacks and "after the current task". Every callback runs on the window's one loop.
#pragma once

#include <cstdint>
#include <functional>

#include "registration.h"

namespace lanternby {

using TimerId = std::uint32_t;  // 0 is never a valid id

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double nowMs() = 0;        // milliseconds since the Unix epoch (Date.now)
  virtual double monotonicMs() = 0;  // milliseconds since the page started (performance.now)
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  virtual TimerId setTimeout(double delayMs, std::function<void()> callback) = 0;
  virtual void clearTimeout(TimerId) = 0;
  virtual TimerId setInterval(double periodMs, std::function<void()> callback) = 0;
  virtual void clearInterval(TimerId) = 0;
  // The callback receives the frame's timestamp (monotonic milliseconds).
  virtual TimerId requestFrame(std::function<void(double frameMs)> callback) = 0;
  virtual void cancelFrame(TimerId) = 0;
  // Platforms without idle callbacks report false; callers then fall back to a timeout.
  virtual bool hasIdleCallback() = 0;
  virtual TimerId requestIdle(std::function<void(bool timedOut)> callback, double timeoutMs) = 0;
  virtual void cancelIdle(TimerId) = 0;
  // Runs the callback after the current task (a zero-delay macrotask).
  virtual void postTask(std::function<void()> callback) = 0;

  // Owned forms: the registration cancels the timer when it is destroyed.
  Registration after(double delayMs, std::function<void()> callback) {
    TimerId id = setTimeout(delayMs, std::move(callback));
    return Registration([this, id] { clearTimeout(id); });
  }
  Registration every(double periodMs, std::function<void()> callback) {
    TimerId id = setInterval(periodMs, std::move(callback));
    return Registration([this, id] { clearInterval(id); });
  }
  Registration nextFrame(std::function<void(double frameMs)> callback) {
    TimerId id = requestFrame(std::move(callback));
    return Registration([this, id] { cancelFrame(id); });
  }
  // Idle callback where the platform has one, otherwise a timeout of fallbackMs.
  Registration whenIdle(std::function<void(bool timedOut)> callback, double timeoutMs, double fallbackMs) {
    if (hasIdleCallback()) {
      TimerId id = requestIdle(std::move(callback), timeoutMs);
      return Registration([this, id] { cancelIdle(id); });
    }
    return after(fallbackMs, [callback = std::move(callback)] { callback(true); });
  }
};

}  // namespace lanternby
