/*
 * Lets an active account list, add and remove the people it blocks. Each handler authenticates
 * first and stops at the first error, so nothing is changed for a refused caller. A new block goes
 * through blockPerson, which also clears mutes and conversations, while a removal goes straight to
 * the block store and then tells the presence channel itself.
 */
#include "service/api/blocking.h"
#include "service/api/caller.h"
#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/storage/block_store.h"

namespace lanternby {

// The handlers keep a reference to the context, so it must outlive the router.
void addBlockRoutes(Router& router, ApiContext& context) {
  router.add("GET", "/v1/me/blocks", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    Json blocks = Json::array();
    for (const auto& person : context.blocks.blockedBy(caller->account.id))
      blocks.push_back(Json{{"id", person.id}, {"name", person.name}});
    return jsonResponse(200, Json{{"blocks", std::move(blocks)}});
  });

  router.add("PUT", "/v1/me/blocks/{accountId}", [&context](const HttpRequest& request, const RouteParams& params) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto target = otherAccountId(*caller, params["accountId"], "cannot-block-self");
    if (!target) return errorResponse(target.error());
    // A person who is unknown or deleted gets the same 404, so the answer does not tell the two
    // apart.
    auto other = context.accounts.find(*target, context.clock.nowMs());
    if (!other || other->status == AccountStatus::Deleted) return errorResponse(404, "account-not-found");
    if (auto blocked = blockPerson(context, caller->account.id, *target); !blocked)
      return errorResponse(blocked.error());
    return jsonResponse(200, Json::object());
  });

  router.add("DELETE", "/v1/me/blocks/{accountId}", [&context](const HttpRequest& request, const RouteParams& params) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto target = otherAccountId(*caller, params["accountId"], "cannot-block-self");
    if (!target) return errorResponse(target.error());
    // The target's account is not looked up here, so a block on someone who has since been deleted
    // can still be lifted. Presence is told after the store has succeeded.
    if (auto unblocked = context.blocks.unblock(caller->account.id, *target); !unblocked)
      return errorResponse(unblocked.error());
    context.presence.blocksChanged(caller->account.id, *target);
    return jsonResponse(200, Json::object());
  });
}

}  // namespace lanternby
