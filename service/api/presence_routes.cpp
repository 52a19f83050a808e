#include "service/api/caller.h"
#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"

namespace lanternby {

void addPresenceRoutes(Router& router, ApiContext& context) {
  // The departure notice a browser page sends as it is hidden or unloaded (next to the
  // "page-exit" frame). Only a connection of the token's own account is affected.
  router.add("POST", "/v1/presence/departing", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::AnyStatus);
    if (!caller) return errorResponse(caller.error());
    switch (context.presence.departing(caller->account.id, request.body)) {
      case presence::DepartureResult::Accepted:
        return jsonResponse(200, Json::object());
      case presence::DepartureResult::Invalid:
        return errorResponse(400, "invalid-departure");
      case presence::DepartureResult::UnknownConnection:
        return errorResponse(404, "unknown-connection");
    }
    return errorResponse(500, "internal-error");
  });
}

}  // namespace lanternby
