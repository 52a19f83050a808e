// Timers: the timeouts, intervals and animation frames one owner has running. Destroying the
// Timers (or clear()) cancels every one still pending; a timeout or frame that has run is
// forgotten at once, so an owner that lives for hours does not pile them up.
//
//   m_timers.after(1100ms, [this] { m_portal.removeClass("portal--arriving"); });
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "interface/platform/scheduler.h"

namespace lanternby::ui {

class Timers {
 public:
  using Key = std::uint64_t;  // 0 is never a key

  explicit Timers(Scheduler& scheduler) : m_scheduler(scheduler) {}
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;
  ~Timers() { clear(); }

  Key after(double delayMs, std::function<void()> callback);
  Key every(double periodMs, std::function<void()> callback);
  Key nextFrame(std::function<void(double frameMs)> callback);
  template <class Rep, class Period>
  Key after(std::chrono::duration<Rep, Period> delay, std::function<void()> callback) {
    return after(std::chrono::duration<double, std::milli>(delay).count(), std::move(callback));
  }
  template <class Rep, class Period>
  Key every(std::chrono::duration<Rep, Period> period, std::function<void()> callback) {
    return every(std::chrono::duration<double, std::milli>(period).count(), std::move(callback));
  }

  // Cancels one timer; a key that has run or was cancelled is ignored.
  void cancel(Key key) { m_pending.erase(key); }
  void clear();
  bool isPending(Key key) const { return m_pending.count(key) != 0; }
  std::size_t pendingCount() const { return m_pending.size(); }
  Scheduler& scheduler() { return m_scheduler; }

 private:
  // Forgets a one-shot timer as it runs (without cancelling it).
  void forget(Key key);

  Scheduler& m_scheduler;
  Key m_lastKey = 0;
  std::map<Key, Registration> m_pending;
};

}  // namespace lanternby::ui
