/*
 * Runs a timed loop on one background thread that calls the coordinator once per interval, until
 * the destructor sets the stop flag, wakes the wait and joins.
 */
#include "session_refresher.h"

#include "auth_coordinator.h"

namespace lanternby::auth {

// m_thread is declared last, so the lock, the condition and the flag exist before run() starts to
// use them.
SessionRefresher::SessionRefresher(AuthCoordinator& coordinator, std::chrono::milliseconds interval)
    : m_coordinator(coordinator), m_interval(interval), m_thread([this] { run(); }) {}

SessionRefresher::~SessionRefresher() {
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void SessionRefresher::run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    if (m_wake.wait_for(lock, m_interval, [this] { return m_stopping; })) return;
    // The lock is released during the refresh so the destructor can set the flag meanwhile; the
    // next wait tests the flag before it sleeps.
    lock.unlock();
    m_coordinator.refreshIfCached();
    lock.lock();
  }
}

}  // namespace lanternby::auth
