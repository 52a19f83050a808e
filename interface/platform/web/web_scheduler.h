// Clock and Scheduler over Date.now, performance.now, setTimeout/setInterval,
// requestAnimationFrame and requestIdleCallback.
#pragma once

#include <unordered_set>

#include "interface/platform/scheduler.h"

namespace lanternby::web {

// One object is both clock and scheduler. Ids from its four request methods come from the same
// table, but a frame or idle id must go back to its own cancel method.
class WebScheduler final : public Clock, public Scheduler {
 public:
  ~WebScheduler() override;

  double nowMs() override;
  double monotonicMs() override;

  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;
  TimerId setInterval(double periodMs, std::function<void()> callback) override;
  void clearInterval(TimerId id) override;
  TimerId requestFrame(std::function<void(double frameMs)> callback) override;
  void cancelFrame(TimerId id) override;
  // requestIdle does not check this itself, so ask here first.
  bool hasIdleCallback() override;
  TimerId requestIdle(std::function<void(bool timedOut)> callback, double timeoutMs) override;
  void cancelIdle(TimerId id) override;
  void postTask(std::function<void()> callback) override;

 private:
  // Selects the browser call that cancels an id, since each kind has its own.
  enum class Kind { Timeout, Interval, Frame, Idle };
  // Shared end of the public cancel methods; does nothing for id 0.
  void cancel(TimerId id, Kind kind);
  std::unordered_set<TimerId> m_intervals;  // intervals stay registered until cleared
};

}  // namespace lanternby::web
