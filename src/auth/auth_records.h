// The records of the authentication exchange: what the service sends, read strictly, and what the
// host writes back to its pages, members in a fixed order, unknown members dropped, absent optional
// members as null.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lanternby::auth {

struct Challenge {
  std::string challengeId;
  std::string challenge;
};

struct AccountPermissions {
  std::optional<bool> ban;
  std::optional<bool> moderate;

  bool operator==(const AccountPermissions&) const = default;
};

struct Account {
  std::string id;
  std::string status;
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::optional<std::string> banUntil;
  std::optional<std::string> banReference;
  std::optional<std::string> conversationRequestPolicy;
  std::optional<AccountPermissions> permissions;

  bool operator==(const Account&) const = default;
};

struct AuthSession {
  std::string accessToken;
  std::string expiresAt;  // as the service wrote it; never read by the host
  Account account;

  bool operator==(const AuthSession&) const = default;
};

// Both members must be texts; other members are ignored. Nothing on a body that is not such JSON.
std::optional<Challenge> parseChallenge(std::string_view body);

// `accessToken`, `expiresAt`, `account` with `id` and `status` are required texts (an object for
// `account`); optional members are texts (booleans in `permissions`) or null. Any member of the wrong
// type refuses the whole record.
std::optional<AuthSession> parseAuthSession(std::string_view body);

nlohmann::ordered_json toJson(const AuthSession&);
nlohmann::ordered_json toJson(const Account&);

}  // namespace lanternby::auth
