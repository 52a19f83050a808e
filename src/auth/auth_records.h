// The records of the authentication exchange: what the service sends, read strictly, and what the
// host writes back to its pages, members in a fixed order, unknown members dropped, absent optional
// members as null.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/account.h"

namespace lanternby::auth {

struct Challenge {
  std::string challengeId;
  std::string challenge;
};

// The account travels in its one wire form (common/account.h).
using Account = WireAccount;

struct AuthSession {
  std::string accessToken;
  std::string expiresAt;  // as the service wrote it; never read by the host
  Account account;

  bool operator==(const AuthSession&) const = default;
};

// Both members must be texts; other members are ignored. Nothing on a body that is not such JSON.
std::optional<Challenge> parseChallenge(std::string_view body);

// `accessToken` and `expiresAt` are required texts, `account` an account as readWireAccount reads
// it. Any member of the wrong type refuses the whole record.
std::optional<AuthSession> parseAuthSession(std::string_view body);

nlohmann::ordered_json toJson(const AuthSession&);
nlohmann::ordered_json toJson(const Account&);

}  // namespace lanternby::auth
