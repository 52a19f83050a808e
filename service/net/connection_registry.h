#pragma once

// Bookkeeping shared by the listeners and sessions of one Server: how many sockets are open (in
// total and per address, and how many of them have not sent a whole request yet), which presence
// connections exist, so shutdown can reach them, and how much output they all hold unsent.
// Internal to service/net.

#include "service/presence/hub.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lanternby::net {

class ConnectionRegistry;

struct AdmissionLimits {
  std::size_t maxConnections = 10'000;
  std::size_t maxPerAddress = 4'096;
  // Sockets that have not yet sent a whole request head (or an upgrade). Capacity above this is
  // kept for connections that have, so partial heads can never take every socket.
  std::size_t maxUnfinished = 9'000;
  // Past this many from one address, a newcomer from it closes the address's longest-waiting
  // partial head, if that one has waited staleAfter; a burst of young ones is let in while the
  // overall cap allows. Once every unfinished slot is taken, the newcomer closes the oldest stale
  // one of the address holding most beyond this share; otherwise it is refused.
  std::size_t maxUnfinishedPerAddress = 1'024;
  std::chrono::milliseconds staleAfter{2'000};
};

// Counts one open socket while it lives; unfinished until finished() is called.
class ConnectionTicket {
 public:
  ConnectionTicket(ConnectionRegistry&, std::string address);
  ~ConnectionTicket();
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;
  const std::string& address() const { return m_address; }
  // The connection sent a whole request head: it no longer counts as unfinished.
  void finished();
  // How to close the connection should the registry need its place while it is unfinished
  // (called under the registry's lock: it must only post the close).
  void onEvict(std::function<void()> evict);

 private:
  friend class ConnectionRegistry;
  ConnectionRegistry& m_registry;
  std::string m_address;
  bool m_finished = false;
  std::function<void()> m_evict;
  std::chrono::steady_clock::time_point m_admittedAt;
  std::optional<std::list<ConnectionTicket*>::iterator> m_waiting;  // in its address's unfinished list
};

class WebSocketCloser {
 public:
  virtual ~WebSocketCloser() = default;
  virtual void closeSoon(presence::CloseCode) = 0;
  // Output queued for the peer and not yet written; read from any thread.
  virtual std::size_t unsentBytes() const = 0;
  // Closes the socket at once, dropping what is queued; then calls shedDone(announcedBytes) on
  // the registry.
  virtual void dropSoon(std::size_t announcedBytes) = 0;
};

class ConnectionRegistry {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  ConnectionRegistry(AdmissionLimits, std::size_t maxUnsentBytes, Now now = std::chrono::steady_clock::now);

  // Nothing when the limits are reached.
  std::unique_ptr<ConnectionTicket> admit(const std::string& address);

  presence::ConnectionId nextConnectionId() { return ++m_lastConnectionId; }
  void addWebSocket(presence::ConnectionId, std::weak_ptr<WebSocketCloser>);
  void removeWebSocket(presence::ConnectionId);
  void closeWebSockets(presence::CloseCode);
  std::size_t openWebSockets();

  // Output held for all presence connections together. Sessions count what they queue and what
  // they wrote or dropped; once the total passes the budget, the connections holding the most
  // are dropped until it fits again: the slowest readers go first.
  void queuedOutput(std::size_t bytes);
  void releasedOutput(std::size_t bytes) { m_unsent.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t unsentOutput() const { return m_unsent.load(std::memory_order_relaxed); }
  // A connection told to drop by the budget has done so (its bytes were released on the way).
  void shedDone(std::size_t announcedBytes) { m_shedding.fetch_sub(announcedBytes, std::memory_order_relaxed); }

 private:
  friend class ConnectionTicket;
  void release(ConnectionTicket&);
  void markFinished(ConnectionTicket&);
  void shedOutput();

  struct FromAddress {
    std::size_t open = 0;
    std::size_t unfinished = 0;
    std::list<ConnectionTicket*> waiting;  // unfinished tickets not yet evicted, oldest first
  };
  // Closes the oldest unfinished connection of `from` if it has waited long enough; true if so.
  bool evictStale(FromAddress& from);

  AdmissionLimits m_limits;
  Now m_now;
  std::size_t m_maxUnsentBytes;
  std::mutex m_mutex;
  std::size_t m_open = 0;
  std::size_t m_unfinished = 0;
  std::unordered_map<std::string, FromAddress> m_perAddress;
  std::unordered_map<presence::ConnectionId, std::weak_ptr<WebSocketCloser>> m_webSockets;
  std::atomic<presence::ConnectionId> m_lastConnectionId{0};
  std::atomic<std::size_t> m_unsent{0};
  // Bytes of connections already told to drop, not yet released: not counted twice.
  std::atomic<std::size_t> m_shedding{0};
  std::atomic_flag m_shedRunning = ATOMIC_FLAG_INIT;
};

}  // namespace lanternby::net
