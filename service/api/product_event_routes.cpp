// Anonymous usage events (the screen and the room's sound controls). The token only authorises
// the call: nothing that names the person is stored with the event.

#include "service/api/caller.h"
#include "service/api/product_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/storage/product_event_store.h"

namespace lanternby {

void addProductEventRoutes(Router& router, ApiContext& context) {
  router.add("POST", "/v1/product-actions", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::OnboardingOrActive);
    if (!caller) return errorResponse(caller.error());
    auto event = parseProductEvent(request.body);
    if (!event) return errorResponse(event.error());
    std::int64_t now = context.clock.nowMs();
    // Counted per account (only valid events), so one client cannot flood the table.
    if (!context.productEventLimiter.allow(caller->account.id, now))
      return rateLimitedResponse(context.productEventLimiter.nextAllowedAt(caller->account.id, now) - now);
    if (auto stored = context.productEvents.record(*event, now); !stored) return errorResponse(stored.error());
    HttpResponse answer;
    answer.status = 204;
    return answer;
  });
}

}  // namespace lanternby
