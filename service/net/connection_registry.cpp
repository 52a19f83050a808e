/*
 * Admits sockets against total and per-address limits: admit() counts a new ticket as open and
 * unfinished, finishing it gives back the unfinished slot, and its destructor gives back the open
 * one. Eviction only asks a connection to close, so its counts fall later. Presence connections
 * are held weakly by id, for shutdown and for dropping the largest holders once unsent output
 * passes the budget. One mutex guards the maps and counts, while the output totals are atomics.
 */
#include "service/net/connection_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lanternby::net {

ConnectionTicket::ConnectionTicket(ConnectionRegistry& registry, std::string address)
    : m_registry(registry), m_address(std::move(address)) {}

ConnectionTicket::~ConnectionTicket() { m_registry.release(*this); }

void ConnectionTicket::finished() {
  // A second call must not take the unfinished counts down twice.
  if (m_finished) return;
  m_registry.markFinished(*this);
}

void ConnectionTicket::onEvict(std::function<void()> evict) {
  std::lock_guard lock(m_registry.m_mutex);
  m_evict = std::move(evict);
}

ConnectionRegistry::ConnectionRegistry(AdmissionLimits limits, std::size_t maxUnsentBytes, Now now)
    : m_limits(limits), m_now(std::move(now)), m_maxUnsentBytes(maxUnsentBytes) {}

bool ConnectionRegistry::evictStale(FromAddress& from) {
  if (from.waiting.empty()) return false;
  ConnectionTicket* oldest = from.waiting.front();
  if (m_now() - oldest->m_admittedAt < m_limits.staleAfter) return false;
  // Off the list at once, so the next newcomer gets the next oldest and not this ticket again. The
  // reset tells markFinished() and release() that there is no list entry left to erase.
  from.waiting.pop_front();
  oldest->m_waiting.reset();
  if (oldest->m_evict) oldest->m_evict();
  return true;  // its counts go when its socket has closed
}

std::unique_ptr<ConnectionTicket> ConnectionRegistry::admit(const std::string& address) {
  std::lock_guard lock(m_mutex);
  FromAddress& from = m_perAddress[address];
  auto refuse = [&]() -> std::unique_ptr<ConnectionTicket> {
    // The lookup above may have just created this entry; without the erase, refused addresses
    // would pile up in the map.
    if (from.open == 0) m_perAddress.erase(address);
    return nullptr;
  };
  if (m_open >= m_limits.maxConnections || from.open >= m_limits.maxPerAddress) return refuse();
  bool addressFull = from.unfinished >= m_limits.maxUnfinishedPerAddress;
  bool allFull = m_unfinished >= m_limits.maxUnfinished;
  // With a share of 2 and a cap of 6, a third socket from one address gets in with nothing stale
  // while fewer than 6 are unfinished. After an eviction it gets in even at 6, so m_unfinished can
  // pass the cap until the evicted socket closes.
  if (addressFull && !evictStale(from) && allFull) return refuse();
  if (!addressFull && allFull) {
    // Every unfinished slot is taken: the address holding most beyond its share gives one up.
    FromAddress* most = nullptr;
    for (auto& [other, holder] : m_perAddress)
      if (holder.unfinished > m_limits.maxUnfinishedPerAddress && (!most || holder.unfinished > most->unfinished))
        most = &holder;
    if (!most || !evictStale(*most)) return refuse();
  }
  ++m_open;
  ++m_unfinished;
  ++from.open;
  ++from.unfinished;
  auto ticket = std::make_unique<ConnectionTicket>(*this, address);
  ticket->m_admittedAt = m_now();
  ticket->m_waiting = from.waiting.insert(from.waiting.end(), ticket.get());
  return ticket;
}

void ConnectionRegistry::markFinished(ConnectionTicket& ticket) {
  std::lock_guard lock(m_mutex);
  ticket.m_finished = true;
  --m_unfinished;
  auto it = m_perAddress.find(ticket.m_address);
  if (it == m_perAddress.end()) return;
  --it->second.unfinished;
  if (ticket.m_waiting) it->second.waiting.erase(*ticket.m_waiting);
  ticket.m_waiting.reset();
}

void ConnectionRegistry::release(ConnectionTicket& ticket) {
  std::lock_guard lock(m_mutex);
  --m_open;
  // A finished ticket already gave this slot back in markFinished().
  if (!ticket.m_finished) --m_unfinished;
  auto it = m_perAddress.find(ticket.m_address);
  if (it == m_perAddress.end()) return;
  if (!ticket.m_finished) --it->second.unfinished;
  if (ticket.m_waiting) it->second.waiting.erase(*ticket.m_waiting);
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
  // Called with the lock released, so a session may call back into the registry from here without
  // blocking on m_mutex.
  for (auto& session : open) session->closeSoon(code);
}

std::size_t ConnectionRegistry::openWebSockets() {
  std::lock_guard lock(m_mutex);
  return m_webSockets.size();
}

void ConnectionRegistry::queuedOutput(std::size_t bytes) {
  std::size_t total = m_unsent.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  // Bytes already told to drop are still in m_unsent, so they raise the threshold instead of
  // setting off another round.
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
  // With a budget of 100 and holders of 80, 40 and 30, counted starts at 150; dropping the 80
  // leaves 70 and the loop stops.
  for (auto& [unsent, session] : holders) {
    if (counted <= m_maxUnsentBytes) break;
    m_shedding.fetch_add(unsent, std::memory_order_relaxed);
    // The sizes were read before the total and may no longer match it; min keeps the unsigned
    // subtraction from wrapping.
    counted -= std::min(counted, unsent);
    session->dropSoon(unsent);
  }
  m_shedRunning.clear(std::memory_order_release);
}

}  // namespace lanternby::net
