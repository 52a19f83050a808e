// The account that comes with a session, and the session record itself, as the interface reads
// them. Readers refuse a record whose members have the wrong types; unknown members are kept in
// `raw` and carried along unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/account.h"
#include "interface/core/vocabulary/identity.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby {

inline constexpr char kAccountActive[] = "active";

// The wire form (common/account.h) and every member as received, normalised.
struct Account : WireAccount {
  Json raw = Json::object();

  bool isActive() const { return status == kAccountActive; }
  bool canBan() const { return permissions && permissions->ban == true; }
  bool canModerate() const { return permissions && permissions->moderate == true; }
  bool operator==(const Account& other) const { return raw == other.raw; }
};

// The wire form as readWireAccount reads it, except that a `conversationRequestPolicy` other than
// the two allowed texts is dropped, not refused.
std::optional<Account> readAccount(const Json& value);

// Normalises: the avatar through avatarAddress, the request policy kept only when allowed.
using AvatarAddress = std::function<std::string(std::string_view)>;
Account normaliseAccount(Account account, const AvatarAddress& avatarAddress);

struct AuthSession {
  std::string accessToken;
  std::string expiresAt;   // as the service wrote it
  double expiresAtMs = 0;  // the same instant, ms since the epoch
  Account account;
  Json raw = Json::object();  // the whole record; further members carried along
};

// accessToken (non-empty text), expiresAt (an ISO 8601 date-time) and account, all required.
std::optional<AuthSession> readAuthSession(const Json& value);
// Replaces the account inside the session (and inside its raw record).
void setSessionAccount(AuthSession& session, Account account);

// ISO 8601 date-time ("2026-03-04T12:00:00Z", fractions and offsets allowed; a date alone is
// midnight UTC) to ms since the epoch.
std::optional<double> parseIsoInstant(std::string_view text);

// The local identity an account stands for: its name (or the fallback when it has none), avatar,
// city and country.
LocalIdentity identityFromAccount(const Account& account, const std::string& fallbackName, bool onboarded);

}  // namespace lanternby
