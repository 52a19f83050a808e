/*
 * Registers the two steps of signing in: the client fetches a challenge, then posts a body that
 * createSession turns into an access token and account. Neither step asks for a token. The
 * handlers hold a reference to the context, so it must outlive the router.
 */
#include "service/api/account_json.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/base/clock.h"
#include "service/base/network.h"
#include "service/identity/auth_service.h"

namespace lanternby {

void addAuthRoutes(Router& router, ApiContext& context) {
  router.add("POST", "/v1/auth/challenge", [&context](const HttpRequest& request, const RouteParams&) {
    // Read once, so the limiter's decision and the wait computed from it, next allowed time minus
    // now, use the same instant.
    std::int64_t now = context.clock.nowMs();
    // Every new key becomes an account: limit how fast one address can ask.
    if (!context.challengeLimiter.allow(request.remoteAddress, now))
      return rateLimitedResponse(context.challengeLimiter.nextAllowedAt(request.remoteAddress, now) - now);
    auto challenge = context.auth.issueChallenge(networkOf(request.remoteAddress));
    return jsonResponse(200, Json{{"challengeId", challenge.challengeId}, {"challenge", challenge.challenge}});
  });

  router.add("POST", "/v1/auth/session", [&context](const HttpRequest& request, const RouteParams&) {
    auto session = context.auth.createSession(request.body);
    if (!session) return errorResponse(session.error());
    return jsonResponse(200, Json{{"accessToken", session->accessToken},
                                  {"expiresAt", formatIso8601(session->expiresAtMs)},
                                  {"account", accountJson(session->account)}});
  });
}

}  // namespace lanternby
