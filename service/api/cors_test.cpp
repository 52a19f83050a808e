/*
 * Checks the origin policy on requests built in memory, without a server. One test covers which
 * origins are accepted and which count as foreign; the other covers the preflight answers for an
 * accepted origin, a foreign one and an unlisted method. Both get their requests from one helper,
 * whose default host decides what the service's own origin is.
 */
#include "service/api/cors.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

HttpRequest from(std::string origin, std::string method = "GET", std::string host = "127.0.0.1:8787") {
  HttpRequest request;
  request.method = std::move(method);
  request.headers = {{"host", std::move(host)}, {"origin", std::move(origin)}};
  return request;
}

TEST(Cors, AllowsListedOriginsAndTheServicesOwn) {
  CorsPolicy policy({kDesktopOrigin});
  EXPECT_EQ(policy.allowedOrigin(from("lanternby://app")), "lanternby://app");
  EXPECT_EQ(policy.allowedOrigin(from("http://127.0.0.1:8787")), "http://127.0.0.1:8787");
  // Same host but another port, which makes it another origin.
  EXPECT_FALSE(policy.allowedOrigin(from("http://127.0.0.1:9999")));
  EXPECT_FALSE(policy.allowedOrigin(from("https://example.com")));
  // Browsers send the word "null" for pages without a usable origin, such as sandboxed frames; it
  // is compared like other text.
  EXPECT_FALSE(policy.allowedOrigin(from("null")));
  EXPECT_TRUE(policy.isForeign(from("https://example.com")));
  // Without an origin header the request is neither allowed nor foreign.
  HttpRequest noOrigin;
  EXPECT_FALSE(policy.isForeign(noOrigin));
}

TEST(Cors, AnswersPreflightsForAllowedOriginsOnly) {
  CorsPolicy policy({kDesktopOrigin, "http://localhost:5173"});
  auto preflight = from("http://localhost:5173", "OPTIONS");
  // preflight reads this header, so it has to be added before the call.
  preflight.headers.emplace_back("access-control-request-method", "PUT");
  preflight.headers.emplace_back("access-control-request-headers", "authorization, content-type");
  ASSERT_TRUE(policy.isPreflight(preflight));
  auto allowed = policy.preflight(preflight);
  EXPECT_EQ(allowed.status, 204);
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "http://localhost:5173");
  EXPECT_EQ(allowed.header("access-control-allow-methods"), "GET, POST, PUT, DELETE");
  EXPECT_EQ(allowed.header("access-control-allow-headers"), "authorization, content-type");

  auto foreign = from("https://example.com", "OPTIONS");
  foreign.headers.emplace_back("access-control-request-method", "POST");
  auto refused = policy.preflight(foreign);
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.header("access-control-allow-origin"));

  auto patch = from("lanternby://app", "OPTIONS");
  // The origin is listed, so this refusal can come only from the method.
  patch.headers.emplace_back("access-control-request-method", "PATCH");
  EXPECT_EQ(policy.preflight(patch).status, 403);
}

}  // namespace
}  // namespace lanternby
