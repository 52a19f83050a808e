// Keeps the cached session renewed while the application runs: one look every interval on a
// thread of its own, the first one interval after start. Never authenticates before a page has
// obtained a first session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lanternby::auth {

class AuthCoordinator;

class SessionRefresher {
 public:
  static constexpr std::chrono::seconds kInterval{60};

  // Borrows the coordinator, which must outlive this object.
  explicit SessionRefresher(AuthCoordinator&, std::chrono::milliseconds interval = kInterval);
  // Waits for a look in progress to end.
  ~SessionRefresher();

  SessionRefresher(const SessionRefresher&) = delete;
  SessionRefresher& operator=(const SessionRefresher&) = delete;

 private:
  void run();

  AuthCoordinator& m_coordinator;
  const std::chrono::milliseconds m_interval;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace lanternby::auth
