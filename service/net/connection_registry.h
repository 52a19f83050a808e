#pragma once

// Bookkeeping shared by the listeners and sessions of one Server: how many sockets are open (in
// total and per address) and which presence connections exist, so shutdown can reach them.
// Internal to service/net.

#include "service/presence/hub.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lanternby::net {

class ConnectionRegistry;

// Counts one open socket while it lives.
class ConnectionTicket {
 public:
  ConnectionTicket(ConnectionRegistry&, std::string address);
  ~ConnectionTicket();
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;
  const std::string& address() const { return m_address; }

 private:
  ConnectionRegistry& m_registry;
  std::string m_address;
};

class WebSocketCloser {
 public:
  virtual ~WebSocketCloser() = default;
  virtual void closeSoon(presence::CloseCode) = 0;
};

class ConnectionRegistry {
 public:
  ConnectionRegistry(std::size_t maxConnections, std::size_t maxPerAddress);

  // Nothing when the limits are reached.
  std::unique_ptr<ConnectionTicket> admit(const std::string& address);

  presence::ConnectionId nextConnectionId() { return ++m_lastConnectionId; }
  void addWebSocket(presence::ConnectionId, std::weak_ptr<WebSocketCloser>);
  void removeWebSocket(presence::ConnectionId);
  void closeWebSockets(presence::CloseCode);
  std::size_t openWebSockets();

 private:
  friend class ConnectionTicket;
  void release(const std::string& address);

  std::size_t m_maxConnections;
  std::size_t m_maxPerAddress;
  std::mutex m_mutex;
  std::size_t m_open = 0;
  std::unordered_map<std::string, std::size_t> m_perAddress;
  std::unordered_map<presence::ConnectionId, std::weak_ptr<WebSocketCloser>> m_webSockets;
  std::atomic<presence::ConnectionId> m_lastConnectionId{0};
};

}  // namespace lanternby::net
