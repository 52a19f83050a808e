/*
 * Decides which part of the service answers each public HTTP request. handle() answers CORS
 * preflights itself and passes the rest to route(), which sends "/v1/" paths to api() and the
 * others to the version file, the releases or the static files. WebSocket upgrades are judged
 * separately by refuseUpgrade(). The objects are held by reference or plain pointer, so they must
 * outlive the dispatcher.
 */
#include "service/app/request_dispatcher.h"

#include "service/api/responses.h"
#include "service/api/web_version.h"

#include <cstdio>
#include <exception>

namespace lanternby {

namespace {

// The closing slash matters: "/v1" alone is not an API path and falls through to the static files.
constexpr std::string_view kApiPrefix = "/v1/";
constexpr std::string_view kPresencePath = "/presence";

std::string joinMethods(const std::vector<std::string>& methods) {
  std::string joined;
  for (const auto& method : methods) {
    if (!joined.empty()) joined += ", ";
    joined += method;
  }
  return joined;
}

}  // namespace

RequestDispatcher::RequestDispatcher(ApiContext& context, const Router& router, const CorsPolicy& cors,
                                     const StaticFiles& files, RateLimiter& requestLimiter,
                                     const ReleaseFiles* releases)
    : m_context(context),
      m_router(router),
      m_cors(cors),
      m_files(files),
      m_requestLimiter(requestLimiter),
      m_releases(releases) {}

// Chosen from the request head, so the limit can be known before the body is read.
std::size_t RequestDispatcher::bodyLimit(const HttpRequest& head) const {
  if (head.path == "/v1/me/avatar") return m_context.limits.maxAvatarBody;
  return m_context.limits.maxJsonBody;
}

HttpResponse RequestDispatcher::handle(const HttpRequest& request) {
  if (m_cors.isPreflight(request)) return m_cors.preflight(request);
  HttpResponse response;
  try {
    response = route(request);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lanternby-service: %s %s failed: %s\n", request.method.c_str(), request.path.c_str(),
                 error.what());
    response = errorResponse(500, "internal-error");
  }
  // Outside the try block, so the 500 made from an exception gets the CORS headers too and a
  // permitted page can read it.
  m_cors.decorate(request, response);
  return response;
}

HttpResponse RequestDispatcher::route(const HttpRequest& request) {
  if (request.path.starts_with(kApiPrefix)) return api(request);
  bool reading = request.method == "GET" || request.method == "HEAD";
  if (request.path == "/web-version.json") {
    if (!reading) return errorResponse(405, "method-not-allowed").setHeader("allow", "GET, HEAD");
    return webVersionResponse(m_files.root(), m_context.settings);
  }
  if (m_releases && ReleaseFiles::handles(request.path)) return m_releases->serve(request);
  // A plain HTTP request for the channel's path; a proper upgrade is judged by refuseUpgrade().
  if (request.path == kPresencePath) return errorResponse(400, "websocket-expected");
  if (!reading) return errorResponse(405, "method-not-allowed").setHeader("allow", "GET, HEAD");
  return m_files.serve(request);
}

HttpResponse RequestDispatcher::api(const HttpRequest& request) {
  std::int64_t now = m_context.clock.nowMs();
  // Runs before route matching, so unknown paths use up an address's allowance as well. Paths
  // outside "/v1/" never reach this limiter. The same `now` serves both calls, and the difference
  // is the wait in milliseconds.
  if (!m_requestLimiter.allow(request.remoteAddress, now))
    return rateLimitedResponse(m_requestLimiter.nextAllowedAt(request.remoteAddress, now) - now);
  auto match = m_router.match(request.method, request.path);
  if (match.handler) return (*match.handler)(request, match.params);
  // The path exists under other methods, so the answer is 405 and lists them; a path matching no
  // route gets 404.
  if (!match.allowedMethods.empty())
    return errorResponse(405, "method-not-allowed").setHeader("allow", joinMethods(match.allowedMethods));
  return errorResponse(404, "not-found");
}

std::optional<HttpResponse> RequestDispatcher::refuseUpgrade(const HttpRequest& request) {
  if (request.path != kPresencePath) return errorResponse(404, "not-found");
  // The channel authenticates by its first frame, not by cookies, so a foreign page gains
  // nothing from opening it; pages of foreign origins are still turned away.
  if (m_cors.isForeign(request)) return errorResponse(403, "origin-not-allowed");
  // Empty means no objection, and the upgrade may go ahead.
  return std::nullopt;
}

}  // namespace lanternby
