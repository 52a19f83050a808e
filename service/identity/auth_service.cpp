/*
 * Turns a signed challenge into a bearer session and later finds the session for a token.
 * createSession takes the stored challenge out before it checks the signature, so each challenge
 * allows one attempt, then records a session for the key's account. The account store is given
 * only the token's digest, so the plain token leaves through createSession's result.
 */
#include "service/identity/auth_service.h"

#include "service/api/body_parsers.h"
#include "service/identity/signature.h"
#include "service/identity/token.h"

namespace lanternby {

AuthService::AuthService(AccountStore& accounts, const Clock& clock) : m_accounts(accounts), m_clock(clock) {}

IssuedChallenge AuthService::issueChallenge(std::string_view network) {
  return m_challenges.issue(network, m_clock.nowMs());
}

ApiResult<IssuedSession> AuthService::createSession(std::string_view body) {
  // Read once, so that the challenge's expiry and the session's start and end are all measured
  // from the same moment.
  std::int64_t now = m_clock.nowMs();
  auto request = parseSessionRequest(body);
  if (!request) {
    // One attempt per challenge, even a malformed one.
    if (auto id = challengeIdOf(body)) (void)m_challenges.take(*id, now);
    return request.error();
  }
  auto challenge = m_challenges.take(request->challengeId, now);
  // An unknown or expired challenge gives the same answer as a bad signature, so the client cannot
  // tell which it was.
  if (!challenge) return apiError("authentication-failed", 401);
  // The signed text is rebuilt from the stored challenge, never from anything the client sent.
  if (!verifyEd25519(request->publicKey, request->signature, authenticationText(request->challengeId, *challenge)))
    return apiError("authentication-failed", 401);

  IssuedSession session{newAccessToken(), now + kTokenLifetimeMs,
                        LANTERNBY_TRY(m_accounts.findOrCreateByPublicKey(request->publicKey, now))};
  LANTERNBY_TRY(m_accounts.addSession(session.account.id, tokenDigest(session.accessToken), now, session.expiresAtMs));
  return session;
}

std::optional<SessionRecord> AuthService::sessionFor(std::string_view accessToken) {
  // Refuses empty and oversized input before any hashing or lookup.
  if (accessToken.empty() || accessToken.size() > 256) return std::nullopt;
  return m_accounts.findLiveSession(tokenDigest(accessToken), m_clock.nowMs());
}

void AuthService::purgeExpired() {
  std::int64_t now = m_clock.nowMs();
  m_challenges.purgeExpired(now);
  (void)m_accounts.purgeExpiredSessions(now);
}

}  // namespace lanternby
