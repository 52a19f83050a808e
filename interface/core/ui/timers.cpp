#include "timers.h"

namespace lanternby::ui {

Timers::Key Timers::after(double delayMs, std::function<void()> callback) {
  Key key = ++m_lastKey;
  m_pending.emplace(key, m_scheduler.after(delayMs, [this, key, callback = std::move(callback)] {
    forget(key);
    callback();  // may destroy this owner; nothing here is touched afterwards
  }));
  return key;
}

Timers::Key Timers::every(double periodMs, std::function<void()> callback) {
  Key key = ++m_lastKey;
  m_pending.emplace(key, m_scheduler.every(periodMs, std::move(callback)));
  return key;
}

Timers::Key Timers::nextFrame(std::function<void(double frameMs)> callback) {
  Key key = ++m_lastKey;
  m_pending.emplace(key, m_scheduler.nextFrame([this, key, callback = std::move(callback)](double frameMs) {
    forget(key);
    callback(frameMs);
  }));
  return key;
}

void Timers::forget(Key key) {
  auto found = m_pending.find(key);
  if (found == m_pending.end()) return;
  found->second.release();
  m_pending.erase(found);
}

void Timers::clear() {
  // Cancelling may run code that adds a timer; take the whole set first.
  while (!m_pending.empty()) {
    std::map<Key, Registration> cancelled;
    cancelled.swap(m_pending);
  }
}

}  // namespace lanternby::ui
