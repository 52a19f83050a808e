/*
 * Keeps the same challenges in two structures under one mutex: a map by id, and for each network a
 * list of ids in issue order. Each entry stores its list position, so erase can unlink it from
 * both without searching the list. The public methods take the lock and the private helpers expect
 * it to be held already, because std::mutex must not be locked twice by one thread.
 */
#include "service/identity/challenge_store.h"

#include "service/base/random.h"

namespace lanternby {

IssuedChallenge ChallengeStore::issue(std::string_view network, std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  std::string key(network);
  if (auto own = m_byNetwork.find(key); own != m_byNetwork.end() && own->second.size() >= kMaxPerNetwork) {
    // A network at its cap gives up its own oldest entry, so the total cannot grow and the global
    // limit needs no check here.
    dropOldestOf(key);
  } else if (m_entries.size() >= kMaxOutstanding) {
    dropExpired(nowMs);
    if (m_entries.size() >= kMaxOutstanding) dropOldestOf(busiestNetwork());
  }
  IssuedChallenge issued{randomUuid(), randomUrlText(32)};
  // Looked up after the drops: erase removes a network's list once it is empty, which would leave
  // an earlier reference dangling.
  IssueOrder& order = m_byNetwork[key];
  order.push_back(issued.challengeId);
  m_entries.emplace(issued.challengeId, Entry{issued.challenge, nowMs, key, std::prev(order.end())});
  return issued;
}

std::optional<std::string> ChallengeStore::take(std::string_view challengeId, std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(std::string(challengeId));
  if (it == m_entries.end()) return std::nullopt;
  std::string challenge = std::move(it->second.challenge);
  std::int64_t issuedAtMs = it->second.issuedAtMs;
  erase(it);
  // Tested after the erase, so an expired id is spent too. Issued at 1000, a challenge works until
  // 120'999 and is refused from 121'000, or if the clock reads before 1000.
  if (nowMs - issuedAtMs >= kLifetimeMs || nowMs < issuedAtMs) return std::nullopt;
  return challenge;
}

void ChallengeStore::purgeExpired(std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  dropExpired(nowMs);
}

void ChallengeStore::dropExpired(std::int64_t nowMs) {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // Fetched first, because erase invalidates the iterator it is given.
    auto next = std::next(it);
    if (nowMs - it->second.issuedAtMs >= kLifetimeMs) erase(it);
    it = next;
  }
}

std::size_t ChallengeStore::outstanding() {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

std::size_t ChallengeStore::outstandingFor(std::string_view network) {
  std::lock_guard lock(m_mutex);
  auto order = m_byNetwork.find(std::string(network));
  return order == m_byNetwork.end() ? 0 : order->second.size();
}

void ChallengeStore::erase(std::unordered_map<std::string, Entry>::iterator it) {
  auto order = m_byNetwork.find(it->second.network);
  order->second.erase(it->second.position);
  // No empty list stays behind, which lets dropOldestOf call front() unchecked.
  if (order->second.empty()) m_byNetwork.erase(order);
  m_entries.erase(it);
}

void ChallengeStore::dropOldestOf(const std::string& network) {
  auto order = m_byNetwork.find(network);
  if (order == m_byNetwork.end()) return;
  // A copy: the id is erased with its entry.
  std::string oldest = order->second.front();
  erase(m_entries.find(oldest));
}

// Needs at least one network, which a full store guarantees.
const std::string& ChallengeStore::busiestNetwork() const {
  auto busiest = m_byNetwork.begin();
  for (auto it = m_byNetwork.begin(); it != m_byNetwork.end(); ++it) {
    if (it->second.size() > busiest->second.size()) busiest = it;
  }
  return busiest->first;
}

}  // namespace lanternby
