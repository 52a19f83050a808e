#include "service/api/account_json.h"
#include "service/api/body_parsers.h"
#include "service/api/caller.h"
#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/storage/conversation_store.h"

namespace lanternby {

void addMeRoutes(Router& router, ApiContext& context) {
  // Replaces the whole public profile; a valid name ends onboarding.
  router.add("PUT", "/v1/me/profile", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::OnboardingOrActive);
    if (!caller) return errorResponse(caller.error());
    auto fields = parseProfileRequest(request.body);
    if (!fields) return errorResponse(fields.error());
    auto account = context.accounts.updateProfile(caller->account.id, *fields, context.clock.nowMs());
    if (!account) return errorResponse(account.error());
    context.presence.accountChanged(account->id);
    return jsonResponse(200, Json{{"account", accountJson(*account)}});
  });

  // Erases the person's data and leaves a tombstone bound to the installation key, so the
  // installation is told "deleted" from then on.
  router.add("DELETE", "/v1/me", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::NotSuspended);
    if (!caller) return errorResponse(caller.error());
    if (caller->account.status == AccountStatus::Deleted) return jsonResponse(200, Json::object());
    // The other people's contacts for this person go with the rest of the account's data.
    auto partners = context.conversations.partnersOf(caller->account.id);
    if (auto deleted = context.accounts.markDeleted(caller->account.id, context.clock.nowMs()); !deleted)
      return errorResponse(deleted.error());
    context.presence.accountDeleted(caller->account.id);
    for (const auto& other : partners) context.presence.conversationsChanged(other);
    return jsonResponse(200, Json::object());
  });
}

}  // namespace lanternby
