// Public profiles: the record others see, and the owner's links and history choice.

#include "common/text.h"
#include "service/api/account_json.h"
#include "service/api/caller.h"
#include "service/api/presence_events.h"
#include "service/api/profile_bodies.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/base/clock.h"
#include "service/base/random.h"
#include "service/storage/block_store.h"
#include "service/storage/profile_store.h"

namespace lanternby {

namespace {

Json linksJson(const std::vector<ProfileLink>& links) {
  Json list = Json::array();
  for (const auto& link : links)
    list.push_back(Json{{"provider", link.provider}, {"url", link.url}, {"label", link.label}});
  return list;
}

// A missing value becomes null, so the key stays in the answer.
Json optionalText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// "A little history": the owner sees all of it, others only what the owner shows.
Json historyJson(ApiContext& context, const Account& owner, const std::string& viewerId) {
  // Decides how much is told. A viewer who is not the owner of a hidden history gets only
  // "visible" and "recordedSince"; the owner gets the days as well, with "visible" still false.
  bool own = owner.id == viewerId;
  bool visible = context.profiles.historyVisible(owner.id);
  // The first ten characters of the ISO 8601 text are the date, YYYY-MM-DD, so the time of day is
  // left out here.
  Json history{{"visible", visible}, {"recordedSince", formatIso8601(owner.createdAtMs).substr(0, 10)}};
  if (!visible && !own) return history;
  PlaceHistory days = context.profiles.history(owner.id);
  history["totalDays"] = days.totalDays;
  history["days"] = days.days;
  // Left out for the owner, for whom days shared with oneself would mean nothing.
  if (!own) history["sharedDays"] = context.profiles.sharedDays(owner.id, viewerId);
  // The test of own comes first so that owners do not wait on the presence hub. Only whether the
  // two are together is told, not where. The hub also returns nothing when it is busy, so false
  // can mean that no answer came in time.
  history["sharingNow"] = !own && context.presence.sharedPlace(owner.id, viewerId).has_value();
  return history;
}

// The viewer's id matters only to the history; the other fields are the same for everyone who may
// see the profile.
Json profileJson(ApiContext& context, const Account& owner, const std::string& viewerId) {
  return Json{{"id", owner.id},
              {"name", publicName(owner.displayName.value_or(""))},
              {"avatarUrl", optionalText(owner.avatarUrl())},
              {"city", optionalText(owner.city)},
              {"country", optionalText(owner.country)},
              {"joinedAt", formatIso8601(owner.createdAtMs)},
              {"links", linksJson(context.profiles.links(owner.id))},
              {"history", historyJson(context, owner, viewerId)}};
}

// Checks the id's form, then whether this viewer may see the account, and only then builds the
// record, so profileJson and historyJson can rely on an existing owner and do no block check
// themselves.
HttpResponse profileOf(ApiContext& context, const Caller& caller, const std::string& rawId) {
  if (!isUuid(rawId)) return errorResponse(400, "invalid-account-id");
  // Lowercased before it is compared with the caller's id; otherwise one's own id written in
  // capitals would be taken for another person's.
  std::string id = text::asciiLower(rawId);
  auto owner = context.accounts.find(id, context.clock.nowMs());
  // People who have not finished onboarding, have gone, or are kept apart by a block, either way.
  bool available = owner && (owner->isActive() || id == caller.account.id) &&
                   (id == caller.account.id || !context.blocks.related(caller.account.id, id));
  // One answer for a missing account, an unfinished one and a block, so the viewer cannot tell
  // from it which applies.
  if (!available) return errorResponse(404, "profile-unavailable");
  return jsonResponse(200, Json{{"profile", profileJson(context, *owner, caller.account.id)}});
}

}  // namespace

void addProfileRoutes(Router& router, ApiContext& context) {
  router.add("GET", "/v1/profiles/{accountId}", [&context](const HttpRequest& request, const RouteParams& params) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    return profileOf(context, *caller, params["accountId"]);
  });

  router.add("PUT", "/v1/me/profile-links", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto links = parseProfileLinksRequest(request.body);
    if (!links) return errorResponse(links.error());
    if (auto saved = context.profiles.replaceLinks(caller->account.id, *links); !saved)
      return errorResponse(saved.error());
    // Read back from the store, so the client sees the links as they are now kept rather than as
    // it sent them.
    return jsonResponse(200, Json{{"links", linksJson(context.profiles.links(caller->account.id))}});
  });

  router.add("PUT", "/v1/me/profile-history", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    auto visible = parseProfileHistoryRequest(request.body);
    // Tests whether the body was valid; the choice itself is *visible, and false is an accepted
    // choice.
    if (!visible) return errorResponse(visible.error());
    if (auto saved = context.profiles.setHistoryVisible(caller->account.id, *visible); !saved)
      return errorResponse(saved.error());
    return jsonResponse(200, Json{{"visible", context.profiles.historyVisible(caller->account.id)}});
  });
}

}  // namespace lanternby
