#include "service/net/connection_registry.h"

#include <vector>

namespace lanternby::net {

ConnectionTicket::ConnectionTicket(ConnectionRegistry& registry, std::string address)
    : m_registry(registry), m_address(std::move(address)) {}

ConnectionTicket::~ConnectionTicket() { m_registry.release(m_address); }

ConnectionRegistry::ConnectionRegistry(std::size_t maxConnections, std::size_t maxPerAddress)
    : m_maxConnections(maxConnections), m_maxPerAddress(maxPerAddress) {}

std::unique_ptr<ConnectionTicket> ConnectionRegistry::admit(const std::string& address) {
  std::lock_guard lock(m_mutex);
  std::size_t& fromAddress = m_perAddress[address];
  if (m_open >= m_maxConnections || fromAddress >= m_maxPerAddress) {
    if (fromAddress == 0) m_perAddress.erase(address);
    return nullptr;
  }
  ++m_open;
  ++fromAddress;
  return std::make_unique<ConnectionTicket>(*this, address);
}

void ConnectionRegistry::release(const std::string& address) {
  std::lock_guard lock(m_mutex);
  --m_open;
  auto it = m_perAddress.find(address);
  if (it != m_perAddress.end() && --it->second == 0) m_perAddress.erase(it);
}

void ConnectionRegistry::addWebSocket(presence::ConnectionId id, std::weak_ptr<WebSocketCloser> closer) {
  std::lock_guard lock(m_mutex);
  m_webSockets[id] = std::move(closer);
}

void ConnectionRegistry::removeWebSocket(presence::ConnectionId id) {
  std::lock_guard lock(m_mutex);
  m_webSockets.erase(id);
}

void ConnectionRegistry::closeWebSockets(presence::CloseCode code) {
  std::vector<std::shared_ptr<WebSocketCloser>> open;
  {
    std::lock_guard lock(m_mutex);
    for (auto& [id, weak] : m_webSockets) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  for (auto& session : open) session->closeSoon(code);
}

std::size_t ConnectionRegistry::openWebSockets() {
  std::lock_guard lock(m_mutex);
  return m_webSockets.size();
}

}  // namespace lanternby::net
