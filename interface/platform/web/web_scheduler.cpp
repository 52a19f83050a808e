/*
 * Registers each timer, frame or idle callback in the shared Callbacks table, then passes the
 * resulting id to the browser binding, so one number names both sides. A Completion brings back
 * the frame time or the timed-out flag. Cancelling stops the browser's side first and then drops
 * the table entry.
 */
#include "web_scheduler.h"

#include <algorithm>

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

WebScheduler::~WebScheduler() = default;

double WebScheduler::nowMs() { return lb_clock_now(); }
double WebScheduler::monotonicMs() { return lb_clock_monotonic(); }

TimerId WebScheduler::setTimeout(double delayMs, std::function<void()> callback) {
  // The final true marks a one-shot entry; setInterval passes false because its callback must
  // survive repeated firing.
  TimerId id = Callbacks::instance().add([callback = std::move(callback)](Completion&) { callback(); }, true);
  // A negative delay becomes 0.
  lb_timer_set(id, std::max(delayMs, 0.0), 0);
  return id;
}

TimerId WebScheduler::setInterval(double periodMs, std::function<void()> callback) {
  TimerId id = Callbacks::instance().add([callback = std::move(callback)](Completion&) { callback(); }, false);
  // Remembered so that clearTimeout can tell which kind of timer the id names.
  m_intervals.insert(id);
  // The period is at least 1 ms, so a request for 0 repeats every 1 ms at the fastest.
  lb_timer_set(id, std::max(periodMs, 1.0), 1);
  return id;
}

TimerId WebScheduler::requestFrame(std::function<void(double frameMs)> callback) {
  TimerId id = Callbacks::instance().add([callback = std::move(callback)](Completion& c) { callback(c.number); }, true);
  lb_frame_request(id);
  return id;
}

bool WebScheduler::hasIdleCallback() { return lb_idle_supported() != 0; }

TimerId WebScheduler::requestIdle(std::function<void(bool timedOut)> callback, double timeoutMs) {
  TimerId id =
      Callbacks::instance().add([callback = std::move(callback)](Completion& c) { callback(c.number != 0); }, true);
  lb_idle_request(id, timeoutMs);
  return id;
}

// The timer id is dropped, so a posted task cannot be cancelled.
void WebScheduler::postTask(std::function<void()> callback) { setTimeout(0, std::move(callback)); }

void WebScheduler::cancel(TimerId id, Kind kind) {
  // Id 0 means nothing was scheduled, so callers may clear an unset id.
  if (!id) return;
  switch (kind) {
    case Kind::Timeout:
      lb_timer_clear(id, 0);
      break;
    case Kind::Interval:
      lb_timer_clear(id, 1);
      break;
    case Kind::Frame:
      lb_frame_cancel(id);
      break;
    case Kind::Idle:
      lb_idle_cancel(id);
      break;
  }
  // Frees the stored callback and whatever it captured, which an interval would otherwise hold on
  // to.
  Callbacks::instance().remove(id);
}

// As in browsers, either call clears either kind.
void WebScheduler::clearTimeout(TimerId id) { cancel(id, m_intervals.erase(id) ? Kind::Interval : Kind::Timeout); }
void WebScheduler::clearInterval(TimerId id) { clearTimeout(id); }
void WebScheduler::cancelFrame(TimerId id) { cancel(id, Kind::Frame); }
void WebScheduler::cancelIdle(TimerId id) { cancel(id, Kind::Idle); }

}  // namespace lanternby::web
