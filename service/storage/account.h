#pragma once

// An account as the service keeps it. One installation key belongs to exactly one account.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

enum class AccountStatus {
  Onboarding,  // new, or sent back to review its profile: any status but the four below
  Active,
  TemporarilyBanned,
  PermanentlyBanned,
  Deleted,
};

std::string_view statusText(AccountStatus);
std::optional<AccountStatus> parseStatus(std::string_view);

struct Account {
  std::string id;
  std::vector<std::uint8_t> publicKey;
  AccountStatus status = AccountStatus::Onboarding;
  std::optional<std::string> displayName;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::optional<std::string> avatarName;
  std::optional<std::int64_t> banUntilMs;
  std::optional<std::string> banReference;
  std::string conversationRequestPolicy = "sharing-a-place";
  bool canBan = false;
  bool canModerate = false;
  std::optional<std::int64_t> profileResetAtMs;
  std::optional<std::int64_t> roomMessagesMutedUntilMs;  // a moderator's message-mute
  std::int64_t createdAtMs = 0;
  std::int64_t updatedAtMs = 0;

  bool isActive() const { return status == AccountStatus::Active; }
  bool isBanned() const {
    return status == AccountStatus::TemporarilyBanned || status == AccountStatus::PermanentlyBanned;
  }
  // "/v1/avatars/{name}", or nothing.
  std::optional<std::string> avatarUrl() const;
};

// "LB-" and 8 random base32 letters: what a suspended person quotes when they ask why.
std::string newBanReference();

// Where avatars are served from; names never contain "/".
inline constexpr std::string_view kAvatarPathPrefix = "/v1/avatars/";

}  // namespace lanternby
