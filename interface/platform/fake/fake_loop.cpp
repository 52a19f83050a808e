/*
 * Keeps timers, frame requests and idle requests in three tables keyed by ids from one shared
 * counter. advance() is the engine: it repeatedly takes the earliest due timer, moves both clocks
 * to its time and runs it, and runFrames() and runTasks() build on it. Idle timeouts are timers of
 * a kind of their own in the same table, so advance() fires them too. Entries are taken out of
 * their table before their code runs or is destroyed, because callbacks and their destructors may
 * call back into the loop.
 */
#include "fake_loop.h"

#include <algorithm>
#include <utility>

namespace lanternby {

FakeLoop::FakeLoop() = default;

FakeLoop::~FakeLoop() {
  // Callbacks may own objects whose destructors cancel timers on this loop: empty the tables
  // first, then let the callbacks die.
  auto timers = std::move(m_timers);
  auto frames = std::move(m_frames);
  auto idle = std::move(m_idle);
  // A moved-from map is only guaranteed to be valid, not empty, so each is cleared explicitly. The
  // locals die at the end of this body while the members still exist, so cancel calls made by
  // dying callbacks find empty tables and return.
  m_timers.clear();
  m_frames.clear();
  m_idle.clear();
}

// A negative delay counts as zero: -5 at time 40 is due at 40. The callback sits behind a shared
// pointer so that advance() can keep it alive after its table entry is gone.
TimerId FakeLoop::addTimer(Kind kind, double delayMs, double periodMs, std::function<void()> callback) {
  TimerId id = m_nextId++;
  Timer timer{kind, m_monotonicMs + std::max(delayMs, 0.0), periodMs, m_nextSequence++,
              std::make_shared<std::function<void()>>(std::move(callback))};
  m_timers.emplace(id, std::move(timer));
  return id;
}

TimerId FakeLoop::setTimeout(double delayMs, std::function<void()> callback) {
  return addTimer(Kind::Timeout, delayMs, 0, std::move(callback));
}

// Unknown ids and ids of timers that have already run are ignored. Idle deadlines are refused
// here, since removing one would leave its idle entry without a timeout.
void FakeLoop::clearTimeout(TimerId id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end() || it->second.kind == Kind::IdleDeadline) return;
  auto node = m_timers.extract(it);  // destroyed after the table is consistent again
}

TimerId FakeLoop::setInterval(double periodMs, std::function<void()> callback) {
  // A period of zero would stay due at the same instant and advance() would never finish.
  double period = std::max(periodMs, 1.0);
  return addTimer(Kind::Interval, period, period, std::move(callback));
}

void FakeLoop::clearInterval(TimerId id) { clearTimeout(id); }

TimerId FakeLoop::requestFrame(std::function<void(double frameMs)> callback) {
  TimerId id = m_nextId++;
  m_frames.emplace(id, std::move(callback));
  return id;
}

void FakeLoop::cancelFrame(TimerId id) {
  auto it = m_frames.find(id);
  if (it == m_frames.end()) return;
  auto node = m_frames.extract(it);
}

// The deadline timer captures the idle id, so that it can find the entry later. With a timeout of
// 0 or less no timer is made and the callback waits for runIdle().
TimerId FakeLoop::requestIdle(std::function<void(bool timedOut)> callback, double timeoutMs) {
  TimerId id = m_nextId++;
  Idle idle{0, std::move(callback)};
  if (timeoutMs > 0)
    idle.deadlineTimer = addTimer(Kind::IdleDeadline, timeoutMs, 0, [this, id] { runIdleEntry(id, true); });
  m_idle.emplace(id, std::move(idle));
  return id;
}

void FakeLoop::cancelIdle(TimerId id) {
  auto it = m_idle.find(id);
  if (it == m_idle.end()) return;
  auto node = m_idle.extract(it);
  if (node.mapped().deadlineTimer) {
    auto deadline = m_timers.find(node.mapped().deadlineTimer);
    if (deadline != m_timers.end()) auto timer = m_timers.extract(deadline);
  }
}

void FakeLoop::runIdleEntry(TimerId id, bool timedOut) {
  auto it = m_idle.find(id);
  if (it == m_idle.end()) return;
  auto node = m_idle.extract(it);
  // On a timeout advance() has already removed the deadline timer; on the idle path it must be
  // removed here, or it would linger until its due time.
  if (!timedOut && node.mapped().deadlineTimer) {
    auto deadline = m_timers.find(node.mapped().deadlineTimer);
    if (deadline != m_timers.end()) auto timer = m_timers.extract(deadline);
  }
  node.mapped().callback(timedOut);
}

void FakeLoop::postTask(std::function<void()> callback) { setTimeout(0, std::move(callback)); }

// Scans every timer and breaks ties by the lower sequence number. Ids start at 1, which leaves 0
// free to mean that nothing is due.
TimerId FakeLoop::nextDue(double limitMs) const {
  TimerId best = 0;
  const Timer* bestTimer = nullptr;
  for (const auto& [id, timer] : m_timers) {
    if (timer.dueMs > limitMs) continue;
    if (!bestTimer || timer.dueMs < bestTimer->dueMs ||
        (timer.dueMs == bestTimer->dueMs && timer.sequence < bestTimer->sequence)) {
      best = id;
      bestTimer = &timer;
    }
  }
  return best;
}

void FakeLoop::advance(double ms) {
  double target = m_monotonicMs + std::max(ms, 0.0);
  // Searches afresh after each callback, because callbacks may add or clear timers; a zero-delay
  // task posted by one still runs within this call.
  while (TimerId id = nextDue(target)) {
    auto it = m_timers.find(id);
    double due = std::max(it->second.dueMs, m_monotonicMs);
    // The wall clock moves by the elapsed difference, so a value set through setWallClock() is
    // carried on rather than overwritten.
    m_wallMs += due - m_monotonicMs;
    m_monotonicMs = due;
    std::shared_ptr<std::function<void()>> callback = it->second.callback;
    if (it->second.kind == Kind::Interval) {
      // The interval is rearmed before its callback runs, so the callback can clear it. Counting
      // from the old due time avoids drift (20, 40, 60), and the fresh sequence number puts it
      // behind timers already waiting for the same instant.
      it->second.dueMs += it->second.periodMs;
      it->second.sequence = m_nextSequence++;
    } else {
      auto node = m_timers.extract(it);
    }
    (*callback)();
  }
  m_wallMs += target - m_monotonicMs;
  m_monotonicMs = target;
}

void FakeLoop::runFrames(int n, double intervalMs) {
  for (int frame = 0; frame < n; ++frame) {
    advance(intervalMs);
    // The ids are copied after the clock has moved, so requests made by timers during that step
    // still run in this frame, while those made by the frame callbacks do not.
    std::vector<TimerId> due;
    for (const auto& [id, callback] : m_frames) due.push_back(id);
    for (TimerId id : due) {
      auto it = m_frames.find(id);
      if (it == m_frames.end()) continue;  // cancelled by an earlier callback of this frame
      auto node = m_frames.extract(it);
      node.mapped()(m_monotonicMs);
    }
  }
}

void FakeLoop::runIdle() {
  std::vector<TimerId> due;
  for (const auto& [id, idle] : m_idle) due.push_back(id);
  for (TimerId id : due) runIdleEntry(id, false);
}

std::size_t FakeLoop::pendingTimers() const {
  return std::count_if(m_timers.begin(), m_timers.end(),
                       [](const auto& entry) { return entry.second.kind != Kind::IdleDeadline; });
}

// Idle deadlines count here although pendingTimers() leaves them out. The huge limit lets any
// ordinary due time through.
double FakeLoop::nextDueMs() const {
  TimerId id = nextDue(1e300);
  return id ? m_timers.at(id).dueMs : -1;
}

}  // namespace lanternby
