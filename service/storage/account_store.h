#pragma once

// Accounts, their installation keys and their sessions (token digests), in SQLite.

#include "service/base/result.h"
#include "service/storage/account.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct SessionRecord {
  std::string accountId;
  std::int64_t issuedAtMs = 0;
  std::int64_t expiresAtMs = 0;
};

// What PUT /v1/me/profile stores: the whole public profile record.
struct ProfileFields {
  std::string displayName;
  std::optional<std::string> city;
  std::optional<std::string> country;
};

// What a moderator's profile reset clears. Location is the city and the country.
struct ProfileResetFields {
  bool displayName = false;
  bool avatar = false;
  bool location = false;
  bool links = false;
};

class AccountStore {
 public:
  // Live tokens kept per account; older ones are dropped when a new one is issued.
  static constexpr int kMaxSessionsPerAccount = 20;

  explicit AccountStore(Database&);

  // The account of this installation key, created in onboarding when the key is new.
  ApiResult<Account> findOrCreateByPublicKey(std::span<const std::uint8_t> publicKey, std::int64_t nowMs);

  // A suspension whose end has passed is lifted as the account is read.
  std::optional<Account> find(std::string_view id, std::int64_t nowMs);
  std::optional<Account> findByPublicKey(std::span<const std::uint8_t> publicKey, std::int64_t nowMs);

  ApiResult<void> addSession(std::string_view accountId, std::span<const std::uint8_t> tokenHash,
                             std::int64_t issuedAtMs, std::int64_t expiresAtMs);
  // The unexpired, unrevoked session with this token digest.
  std::optional<SessionRecord> findLiveSession(std::span<const std::uint8_t> tokenHash, std::int64_t nowMs);
  // The unrevoked session with this digest, expired or not (the presence hub watches expiry
  // itself).
  std::optional<SessionRecord> findSession(std::span<const std::uint8_t> tokenHash);
  ApiResult<void> revokeSessions(std::string_view accountId);
  ApiResult<void> purgeExpiredSessions(std::int64_t nowMs);

  // Replaces the public profile; an account in onboarding becomes active.
  ApiResult<Account> updateProfile(std::string_view id, const ProfileFields&, std::int64_t nowMs);

  // "sharing-a-place" or "nobody": who may send this account a first message.
  ApiResult<Account> setConversationPolicy(std::string_view id, std::string_view policy, std::int64_t nowMs);

  // Erases personal data (profile, links, history, blocks, mutes, conversations) and keeps a tombstone
  // bound to the key (status "deleted"); revokes tokens.
  ApiResult<void> markDeleted(std::string_view id, std::int64_t nowMs);

  // Operator changes.
  ApiResult<void> setPermissions(std::string_view id, std::optional<bool> canBan, std::optional<bool> canModerate,
                                 std::int64_t nowMs);
  ApiResult<void> suspend(std::string_view id, std::int64_t untilMs, std::string_view reference, std::int64_t nowMs);
  ApiResult<void> banPermanently(std::string_view id, std::string_view reference, std::int64_t nowMs);
  ApiResult<void> liftSuspension(std::string_view id, std::int64_t nowMs);

  // Moderator changes (recorded by the moderation store).
  ApiResult<void> muteRoomMessages(std::string_view id, std::int64_t untilMs, std::int64_t nowMs);
  // Clears the chosen fields (the avatar's image is deleted). Clearing the name or the image
  // sends an active account back to onboarding to review its profile (profileResetAtMs = now).
  ApiResult<void> resetProfile(std::string_view id, const ProfileResetFields&, std::int64_t nowMs);

 private:
  std::optional<Account> select(std::string_view whereColumn, std::span<const std::uint8_t> key, std::string_view id,
                                std::int64_t nowMs);

  Database& m_db;
};

}  // namespace lanternby
