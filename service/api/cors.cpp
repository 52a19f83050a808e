/*
 * Decides from a request's Origin header whether a page may read the API's answers, and writes the
 * response headers that say so. isForeign, preflight and decorate all rest on allowedOrigin, so
 * one rule covers them. preflight builds a complete answer to an OPTIONS probe, while decorate
 * adds headers to an answer built elsewhere. The list is set at construction and no method here
 * changes it.
 */
#include "service/api/cors.h"

#include "service/api/responses.h"
#include "service/base/text.h"

#include <algorithm>

namespace lanternby {

namespace {

constexpr std::string_view kMethods = "GET, POST, PUT, DELETE";
constexpr std::string_view kHeaders = "authorization, content-type";

bool sameOrigin(const HttpRequest& request, std::string_view origin) {
  auto host = request.header("host");
  return host && !host->empty() && origin == "http://" + text::asciiLower(*host);
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> allowedOrigins) : m_allowed(std::move(allowedOrigins)) {}

std::optional<std::string> CorsPolicy::allowedOrigin(const HttpRequest& request) const {
  auto origin = request.header("origin");
  if (!origin) return std::nullopt;
  if (std::find(m_allowed.begin(), m_allowed.end(), *origin) != m_allowed.end() || sameOrigin(request, *origin))
    return std::string(*origin);
  // A page may be refused here and still get an answer; callers that must turn it away ask
  // isForeign.
  return std::nullopt;
}

bool CorsPolicy::isForeign(const HttpRequest& request) const {
  return request.header("origin") && !allowedOrigin(request);
}

bool CorsPolicy::isPreflight(const HttpRequest& request) const {
  return request.method == "OPTIONS" && request.header("origin") && request.header("access-control-request-method");
}

HttpResponse CorsPolicy::preflight(const HttpRequest& request) const {
  auto origin = allowedOrigin(request);
  // Call isPreflight first: this header is dereferenced without a test.
  std::string method(*request.header("access-control-request-method"));
  // HEAD passes although kMethods omits it, because browsers let it cross origins without being
  // listed.
  bool methodAllowed = method == "GET" || method == "POST" || method == "PUT" || method == "DELETE" || method == "HEAD";
  if (!origin || !methodAllowed) {
    HttpResponse refused = errorResponse(403, "origin-not-allowed");
    refused.setHeader("vary", "Origin");
    return refused;
  }
  HttpResponse response;
  response.status = 204;
  response.setHeader("access-control-allow-origin", *origin);
  response.setHeader("access-control-allow-methods", std::string(kMethods));
  response.setHeader("access-control-allow-headers", std::string(kHeaders));
  // In seconds, so a browser may reuse this answer for ten minutes.
  response.setHeader("access-control-max-age", "600");
  response.setHeader("vary", "Origin");
  return response;
}

void CorsPolicy::decorate(const HttpRequest& request, HttpResponse& response) const {
  if (auto origin = allowedOrigin(request)) {
    response.setHeader("access-control-allow-origin", *origin);
    response.setHeader("access-control-expose-headers", "retry-after");
  }
  // Set even when no origin was allowed, so a cache does not hand one origin's answer to another.
  // setHeader replaces a vary value that is already there.
  response.setHeader("vary", "Origin");
}

}  // namespace lanternby
