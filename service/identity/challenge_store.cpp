#include "service/identity/challenge_store.h"

#include "service/base/random.h"

namespace lanternby {

std::optional<IssuedChallenge> ChallengeStore::issue(std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  if (m_entries.size() >= kMaxOutstanding) {
    std::erase_if(m_entries, [&](const auto& entry) { return nowMs - entry.second.issuedAtMs >= kLifetimeMs; });
    if (m_entries.size() >= kMaxOutstanding) return std::nullopt;
  }
  IssuedChallenge issued{randomUuid(), randomUrlText(32)};
  m_entries.emplace(issued.challengeId, Entry{issued.challenge, nowMs});
  return issued;
}

std::optional<std::string> ChallengeStore::take(std::string_view challengeId, std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(std::string(challengeId));
  if (it == m_entries.end()) return std::nullopt;
  Entry entry = std::move(it->second);
  m_entries.erase(it);
  if (nowMs - entry.issuedAtMs >= kLifetimeMs || nowMs < entry.issuedAtMs) return std::nullopt;
  return entry.challenge;
}

void ChallengeStore::purgeExpired(std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries, [&](const auto& entry) { return nowMs - entry.second.issuedAtMs >= kLifetimeMs; });
}

std::size_t ChallengeStore::outstanding() {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

}  // namespace lanternby
