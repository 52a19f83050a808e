#include "service/net/connection_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lanternby::net {

ConnectionTicket::ConnectionTicket(ConnectionRegistry& registry, std::string address)
    : m_registry(registry), m_address(std::move(address)) {}

ConnectionTicket::~ConnectionTicket() { m_registry.release(m_address, m_finished); }

void ConnectionTicket::finished() {
  if (m_finished) return;
  m_finished = true;
  m_registry.markFinished(m_address);
}

ConnectionRegistry::ConnectionRegistry(AdmissionLimits limits, std::size_t maxUnsentBytes)
    : m_limits(limits), m_maxUnsentBytes(maxUnsentBytes) {}

std::unique_ptr<ConnectionTicket> ConnectionRegistry::admit(const std::string& address) {
  std::lock_guard lock(m_mutex);
  FromAddress& from = m_perAddress[address];
  bool refused = m_open >= m_limits.maxConnections || from.open >= m_limits.maxPerAddress ||
                 m_unfinished >= m_limits.maxUnfinished || from.unfinished >= m_limits.maxUnfinishedPerAddress;
  if (refused) {
    if (from.open == 0) m_perAddress.erase(address);
    return nullptr;
  }
  ++m_open;
  ++m_unfinished;
  ++from.open;
  ++from.unfinished;
  return std::make_unique<ConnectionTicket>(*this, address);
}

void ConnectionRegistry::markFinished(const std::string& address) {
  std::lock_guard lock(m_mutex);
  --m_unfinished;
  if (auto it = m_perAddress.find(address); it != m_perAddress.end()) --it->second.unfinished;
}

void ConnectionRegistry::release(const std::string& address, bool finished) {
  std::lock_guard lock(m_mutex);
  --m_open;
  if (!finished) --m_unfinished;
  auto it = m_perAddress.find(address);
  if (it == m_perAddress.end()) return;
  if (!finished) --it->second.unfinished;
  if (--it->second.open == 0) m_perAddress.erase(it);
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

void ConnectionRegistry::queuedOutput(std::size_t bytes) {
  std::size_t total = m_unsent.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (total > m_maxUnsentBytes + m_shedding.load(std::memory_order_relaxed)) shedOutput();
}

// Rare (only past the budget), so a walk over the connections is affordable here.
void ConnectionRegistry::shedOutput() {
  if (m_shedRunning.test_and_set(std::memory_order_acquire)) return;  // another thread is at it
  std::vector<std::pair<std::size_t, std::shared_ptr<WebSocketCloser>>> holders;
  {
    std::lock_guard lock(m_mutex);
    holders.reserve(m_webSockets.size());
    for (auto& [id, weak] : m_webSockets)
      if (auto session = weak.lock())
        if (std::size_t unsent = session->unsentBytes()) holders.emplace_back(unsent, std::move(session));
  }
  std::sort(holders.begin(), holders.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::size_t unsentNow = m_unsent.load(std::memory_order_relaxed);
  std::size_t shedding = m_shedding.load(std::memory_order_relaxed);
  std::size_t counted = unsentNow > shedding ? unsentNow - shedding : 0;
  for (auto& [unsent, session] : holders) {
    if (counted <= m_maxUnsentBytes) break;
    m_shedding.fetch_add(unsent, std::memory_order_relaxed);
    counted -= std::min(counted, unsent);
    session->dropSoon(unsent);
  }
  m_shedRunning.clear(std::memory_order_release);
}

}  // namespace lanternby::net
