// Personal mutes: the caller's own list, one mute per other person.

#include "common/text.h"
#include "service/api/account_json.h"
#include "service/api/caller.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/api/safety_bodies.h"
#include "service/base/clock.h"
#include "service/base/random.h"
#include "service/storage/mute_store.h"

namespace lanternby {

namespace {

// Shared by the list and by the answer to a save, so clients read one shape for a mute. The name
// passes through publicName here, on its way out.
Json muteJson(const PersonalMute& mute) {
  return Json{{"id", mute.mutedId},
              {"name", publicName(mute.name)},
              {"reactions", mute.settings.reactions},
              {"roomMessages", mute.settings.roomMessages},
              {"hideFromRoomConversation", mute.settings.hideFromRoomConversation},
              {"createdAt", formatIso8601(mute.createdAtMs)},
              {"updatedAt", formatIso8601(mute.updatedAtMs)}};
}

}  // namespace

// The handlers hold the context by reference, so it must outlive the router. Whose list is touched
// comes from the authenticated caller; the path names at most the other person.
void addMuteRoutes(Router& router, ApiContext& context) {
  router.add("GET", "/v1/me/mutes", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    // Started as an array so that a caller without mutes gets [] rather than null.
    Json mutes = Json::array();
    for (const auto& mute : context.mutes.mutesOf(caller->account.id)) mutes.push_back(muteJson(mute));
    return jsonResponse(200, Json{{"mutes", std::move(mutes)}});
  });

  router.add("PUT", "/v1/me/mutes/{accountId}", [&context](const HttpRequest& request, const RouteParams& params) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto target = otherAccountId(*caller, params["accountId"], "cannot-mute-self");
    if (!target) return errorResponse(target.error());
    auto settings = parseMuteRequest(request.body);
    if (!settings) return errorResponse(settings.error());
    // The body is parsed before this lookup, so malformed settings get their own error even when
    // the account is gone. A deleted account can still be found, which is why its status is tested
    // as well as its presence.
    auto other = context.accounts.find(*target, context.clock.nowMs());
    if (!other || other->status == AccountStatus::Deleted) return errorResponse(404, "account-not-found");
    // The answer is built from the mute that save returns, not from the request, so the name and
    // both times are the store's.
    auto saved = context.mutes.save(caller->account.id, *target, *settings, context.clock.nowMs());
    if (!saved) return errorResponse(saved.error());
    return jsonResponse(200, Json{{"mute", muteJson(*saved)}});
  });

  router.add("DELETE", "/v1/me/mutes/{accountId}", [&context](const HttpRequest& request, const RouteParams& params) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto target = otherAccountId(*caller, params["accountId"], "cannot-mute-self");
    if (!target) return errorResponse(target.error());
    // Unlike the PUT, this does not look the other account up, so a deleted account does not keep
    // the request from reaching the store.
    if (auto removed = context.mutes.remove(caller->account.id, *target); !removed)
      return errorResponse(removed.error());
    return jsonResponse(200, Json::object());
  });
}

}  // namespace lanternby
