/*
 * Builds the API's JSON answers; the error helpers all end in jsonResponse, so failures carry the
 * same content type and no-store header as successes.
 */
#include "service/api/responses.h"

#include <algorithm>

namespace lanternby {

HttpResponse jsonResponse(int status, const Json& body) {
  HttpResponse response;
  response.status = status;
  response.body = toJsonText(body);
  response.setHeader("content-type", "application/json; charset=utf-8");
  response.setHeader("cache-control", "no-store");
  return response;
}

HttpResponse errorResponse(int status, std::string_view code) {
  HttpResponse response = jsonResponse(status, Json{{"error", code}});
  if (status == 401) response.setHeader("www-authenticate", "Bearer");
  return response;
}

// Only this overload hides the code of a 5xx; a status and code passed directly go out as written.
HttpResponse errorResponse(const ApiError& error) {
  // Storage failures carry their cause for the log; the client only learns that it failed.
  if (error.status >= 500) return errorResponse(error.status, "internal-error");
  return errorResponse(error.status, error.code);
}

HttpResponse rateLimitedResponse(std::int64_t retryAfterMs) {
  HttpResponse response = errorResponse(429, "rate-limited");
  // Rounded up so that clients do not return too early: 1500 ms gives 2. Zero or less gives 1.
  response.setHeader("retry-after", std::to_string(std::max<std::int64_t>(1, (retryAfterMs + 999) / 1000)));
  return response;
}

}  // namespace lanternby
