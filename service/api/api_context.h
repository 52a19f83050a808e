#pragma once

// Everything an API route may use, borrowed from the process that owns it.

#include "service/base/clock.h"
#include "service/base/rate_limiter.h"

#include <filesystem>
#include <optional>

namespace lanternby {

class AccountStore;
class AuthService;
class AvatarStore;
class BlockStore;
class ConversationStore;
class ProfileStore;
class PresenceEvents;
class SettingsStore;

struct ApiLimits {
  RateLimit requestsPerAddress{1200, 300};  // every "/v1/" request
  RateLimit challengesPerAddress{60, 60};   // POST "/v1/auth/challenge"
  RateLimit avatarUploadsPerAccount{20, 10};
  std::size_t maxJsonBody = 64 * 1024;
  std::size_t maxAvatarBody = 3 * 1024 * 1024;  // a 2 MiB image as base64 plus its prefix
  RateLimit conversationMessagesPerAccount{30, 5};  // every private message
  RateLimit conversationRequestsPerAccount{1, 10};  // first messages: 10 at once, then one a minute
};

struct ApiContext {
  const Clock& clock;
  AccountStore& accounts;
  AvatarStore& avatars;
  BlockStore& blocks;
  SettingsStore& settings;
  AuthService& auth;
  PresenceEvents& presence;
  const ApiLimits& limits;
  RateLimiter& challengeLimiter;
  RateLimiter& avatarLimiter;
  ConversationStore& conversations;
  RateLimiter& conversationMessageLimiter;
  RateLimiter& conversationRequestLimiter;
  ProfileStore& profiles;
};

}  // namespace lanternby
