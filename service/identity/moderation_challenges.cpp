/*
 * Issues a text that spells out one moderation action, and later hands back the whole stored
 * record for it, once. The record carries the actor, the request and the exact message, so the
 * caller of take can check a signature against what was issued. The entries are guarded by the
 * mutex, and expiry is judged when a challenge is taken or when a full store needs room.
 */
#include "service/identity/moderation_challenges.h"

#include "service/base/random.h"

namespace lanternby {

namespace {

bool expired(const ModerationChallenge& challenge, std::int64_t nowMs) {
  return nowMs - challenge.issuedAtMs >= ModerationChallenges::kLifetimeMs || nowMs < challenge.issuedAtMs;
}

}  // namespace

std::string moderationText(const ModerationChallenge& challenge, std::string_view nonce) {
  const ModerationRequest& request = challenge.request;
  std::string fields;
  for (const std::string& field : request.fields) fields += (fields.empty() ? "" : ",") + field;
  // A missing duration or an empty field list becomes "-", so the number of parts stays the same.
  // Fields "name" and "bio" would appear as "name,bio".
  return std::string(ModerationChallenges::kPrefix) + challenge.challengeId + ":" + challenge.actorId + ":" +
         request.action + ":" + request.targetId + ":" + request.duration.value_or("-") + ":" +
         (fields.empty() ? "-" : fields) + ":" + std::to_string(challenge.issuedAtMs) + ":" + std::string(nonce);
}

ModerationChallenges::ModerationChallenges() : m_perActor(kPerActor) {}

std::optional<ModerationChallenge> ModerationChallenges::issue(const std::string& actorId, ModerationRequest request,
                                                               std::int64_t nowMs) {
  // Asked before the lock and before anything is stored, so a refused request leaves the entries
  // untouched.
  if (!m_perActor.allow(actorId, nowMs)) return std::nullopt;
  std::lock_guard lock(m_mutex);
  // Only moderators ask, each at a bounded rate: a full store holds expired entries.
  if (m_entries.size() >= kMaxOutstanding)
    std::erase_if(m_entries, [&](const auto& entry) { return expired(entry.second, nowMs); });
  // If removing the expired entries freed nothing, the new request is refused and the live
  // challenges stay.
  if (m_entries.size() >= kMaxOutstanding) return std::nullopt;
  ModerationChallenge challenge{randomUuid(), actorId, std::move(request), {}, nowMs};
  // Filled in second, because the text is built from the id, actor, request and time already in
  // the record.
  challenge.message = moderationText(challenge, randomUrlText(16));
  m_entries.emplace(challenge.challengeId, challenge);
  return challenge;
}

std::optional<ModerationChallenge> ModerationChallenges::take(std::string_view challengeId, std::int64_t nowMs) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(std::string(challengeId));
  if (it == m_entries.end()) return std::nullopt;
  ModerationChallenge challenge = std::move(it->second);
  m_entries.erase(it);
  if (expired(challenge, nowMs)) return std::nullopt;
  return challenge;
}

}  // namespace lanternby
