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
class MuteStore;
class ProfileStore;
class ReportStore;
class RoomMessageStore;
class RoomMessageWriter;
class ModerationChallenges;
class ModerationStore;
class ProductEventStore;
class PresenceEvents;
class SettingsStore;
struct VideoBridgeSettings;

struct ApiLimits {
  RateLimit requestsPerAddress{1200, 300};  // every "/v1/" request
  RateLimit challengesPerAddress{60, 60};   // POST "/v1/auth/challenge"
  RateLimit avatarUploadsPerAccount{20, 10};
  std::size_t maxJsonBody = 64 * 1024;
  std::size_t maxAvatarBody = 3 * 1024 * 1024;      // a 2 MiB image as base64 plus its prefix
  RateLimit conversationMessagesPerAccount{30, 5};  // every private message
  RateLimit conversationRequestsPerAccount{1, 10};  // first messages: 10 at once, then one a minute
  RateLimit reportsPerAccount{10.0 / 60, 10};       // ten an hour
  RateLimit productEventsPerAccount{120, 60};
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
  MuteStore& mutes;
  ReportStore& reports;
  RoomMessageStore& roomMessages;
  RoomMessageWriter& roomMessageWriter;  // room messages on their way to roomMessages
  RateLimiter& reportLimiter;
  ModerationStore& moderation;
  ModerationChallenges& moderationChallenges;
  ProductEventStore& productEvents;
  RateLimiter& productEventLimiter;
  const VideoBridgeSettings& videoBridge;
};

}  // namespace lanternby
