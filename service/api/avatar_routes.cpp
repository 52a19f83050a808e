#include "service/api/account_json.h"
#include "service/api/body_parsers.h"
#include "service/api/caller.h"
#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/base/random.h"
#include "service/storage/avatar_store.h"

namespace lanternby {

namespace {

// "{accountId}-{32 hex digits}.{jpg|png|webp}": nothing a path could be tricked with.
bool isAvatarName(std::string_view name) {
  if (name.size() > 100) return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return name.find("..") == std::string_view::npos;
}

std::string randomHex(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : randomBytes(bytes)) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace

void addAvatarRoutes(Router& router, ApiContext& context) {
  router.add("POST", "/v1/me/avatar", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::OnboardingOrActive);
    if (!caller) return errorResponse(caller.error());
    // Only uploads that would be stored count against the limit: a refused body (every
    // request is bounded in size and rate anyway) must not use up a person's uploads.
    auto upload = parseAvatarRequest(request.body);
    if (!upload) return errorResponse(upload.error());
    std::int64_t now = context.clock.nowMs();
    if (!context.avatarLimiter.allow(caller->account.id, now))
      return rateLimitedResponse(context.avatarLimiter.nextAllowedAt(caller->account.id, now) - now);
    // A new, unguessable name on every upload: addresses never change their image.
    std::string name = caller->account.id + "-" + randomHex(16) + "." + upload->extension;
    if (auto stored = context.avatars.replace(caller->account.id, name, upload->contentType, upload->bytes, now);
        !stored)
      return errorResponse(stored.error());
    auto account = context.accounts.find(caller->account.id, now);
    if (!account) return errorResponse(500, "internal-error");
    context.presence.accountChanged(account->id);
    return jsonResponse(200, Json{{"account", accountJson(*account)}});
  });

  // Loaded by image elements, which send no token: the unguessable name is the only key.
  router.add("GET", "/v1/avatars/{file}", [&context](const HttpRequest&, const RouteParams& params) {
    const std::string& name = params["file"];
    auto avatar = isAvatarName(name) ? context.avatars.find(name) : std::nullopt;
    if (!avatar) return errorResponse(404, "not-found");
    HttpResponse response;
    response.body.assign(avatar->bytes.begin(), avatar->bytes.end());
    response.setHeader("content-type", avatar->contentType);
    response.setHeader("x-content-type-options", "nosniff");
    response.setHeader("cache-control", "public, max-age=31536000, immutable");
    return response;
  });
}

}  // namespace lanternby
