#pragma once

// The authentication exchange: a single-use challenge, its Ed25519 signature by the
// installation key, and a bearer token for the key's account (created on first sight).

#include "service/base/clock.h"
#include "service/base/result.h"
#include "service/identity/challenge_store.h"
#include "service/storage/account_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

struct IssuedSession {
  std::string accessToken;
  std::int64_t expiresAtMs = 0;
  Account account;
};

class AuthService {
 public:
  static constexpr std::int64_t kTokenLifetimeMs = 3'600'000;

  AuthService(AccountStore&, const Clock&);

  // A challenge for a client of this network (base/network.h).
  IssuedChallenge issueChallenge(std::string_view network);

  // Checks a session request body; every answer for a known key succeeds, whatever the account's
  // status. "invalid-auth-request" (400), "authentication-failed" (401).
  ApiResult<IssuedSession> createSession(std::string_view body);

  // The live session of a bearer token: known, unrevoked, unexpired.
  std::optional<SessionRecord> sessionFor(std::string_view accessToken);

  void purgeExpired();

 private:
  AccountStore& m_accounts;
  const Clock& m_clock;
  ChallengeStore m_challenges;
};

}  // namespace lanternby
