#pragma once

// Moderation challenges, in memory: the text a moderator's installation or browser key signs
// to confirm one action. Bound to the moderator's account and to the action, single use,
// short-lived. A restart forgets them (the dialog then shows its failure and can be tried again).

#include "service/api/moderation_bodies.h"
#include "service/base/rate_limiter.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lanternby {

struct ModerationChallenge {
  std::string challengeId;
  std::string actorId;
  ModerationRequest request;
  std::string message;  // what is signed, ASCII
  std::int64_t issuedAtMs = 0;
};

class ModerationChallenges {
 public:
  static constexpr std::int64_t kLifetimeMs = 120'000;
  static constexpr std::string_view kPrefix = "lanternby-moderation-v1:";
  // Per moderator: 30 challenges in ten minutes.
  static constexpr RateLimit kPerActor{3, 30};
  static constexpr std::size_t kMaxOutstanding = 10'000;

  ModerationChallenges();

  // Nothing when the moderator asked too often ("owner-rate-limited").
  std::optional<ModerationChallenge> issue(const std::string& actorId, ModerationRequest request, std::int64_t nowMs);
  // Removes the challenge whatever happens next and returns it when it existed and had not expired.
  std::optional<ModerationChallenge> take(std::string_view challengeId, std::int64_t nowMs);

 private:
  std::mutex m_mutex;
  RateLimiter m_perActor;
  std::unordered_map<std::string, ModerationChallenge> m_entries;
};

// "lanternby-moderation-v1:{challengeId}:{actorId}:{action}:{targetId}:{duration|-}:{fields|-}:{issuedAtMs}:{nonce}"
std::string moderationText(const ModerationChallenge&, std::string_view nonce);

}  // namespace lanternby
