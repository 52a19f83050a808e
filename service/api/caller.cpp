/*
 * Works out which account a request speaks for and whether its state allows the call. The bearer
 * token leads to a session and the session to an account; a break anywhere in that chain gives the
 * same 401. Only then is the account's status weighed against the access level the route asked
 * for.
 */
#include "service/api/caller.h"

#include "service/base/random.h"
#include "service/base/text.h"
#include "service/identity/auth_service.h"

namespace lanternby {

namespace {

std::optional<std::string_view> bearerToken(const HttpRequest& request) {
  auto header = request.header("authorization");
  if (!header) return std::nullopt;
  std::string_view value = *header;
  constexpr std::string_view kScheme = "bearer ";
  // The scheme is matched in any letter case. A value no longer than "bearer " has no token after
  // it.
  if (value.size() <= kScheme.size() || text::asciiLower(value.substr(0, kScheme.size())) != kScheme)
    return std::nullopt;
  value.remove_prefix(kScheme.size());
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // A header with only spaces after the scheme counts as having no token.
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

ApiResult<Caller> authenticateCaller(const HttpRequest& request, ApiContext& context, Access access) {
  auto unauthorized = apiError("unauthorized", 401);
  auto token = bearerToken(request);
  if (!token) return unauthorized;
  auto session = context.auth.sessionFor(*token);
  if (!session) return unauthorized;
  auto account = context.accounts.find(session->accountId, context.clock.nowMs());
  if (!account) return unauthorized;

  // Suspension is tested before deletion, so an account that is both answers "account-suspended".
  bool suspended = account->isBanned();
  bool deleted = account->status == AccountStatus::Deleted;
  switch (access) {
    case Access::AnyStatus:
      break;
    case Access::NotSuspended:
      if (suspended) return apiError("account-suspended", 403);
      break;
    case Access::OnboardingOrActive:
    case Access::ActiveOnly:
      if (suspended) return apiError("account-suspended", 403);
      if (deleted) return apiError("account-deleted", 403);
      // The two levels share the checks above; only ActiveOnly also turns away accounts still in
      // onboarding.
      if (access == Access::ActiveOnly && !account->isActive()) return apiError("account-inactive", 403);
      break;
  }
  return Caller{std::move(*session), std::move(*account)};
}

ApiResult<std::string> otherAccountId(const Caller& caller, std::string_view rawId, std::string_view selfError) {
  if (!isUuid(rawId)) return apiError("invalid-account-id", 400);
  // Lowered before comparing, so callers cannot slip past the self check by writing their own id
  // in capitals.
  std::string id = text::asciiLower(rawId);
  if (id == caller.account.id) return apiError(std::string(selfError), 400);
  return id;
}

}  // namespace lanternby
