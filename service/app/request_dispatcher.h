#pragma once

// The public listener's front door: CORS, per-address limits, then the API route table,
// "/web-version.json", the desktop releases (when served), the presence upgrade and the browser
// build's files.

#include "service/api/api_context.h"
#include "service/api/cors.h"
#include "service/api/release_files.h"
#include "service/api/router.h"
#include "service/api/static_files.h"
#include "service/net/server.h"

namespace lanternby {

class RequestDispatcher final : public net::RequestHandler {
 public:
  // releases: the desktop application's releases, when the service serves them (may be null).
  RequestDispatcher(ApiContext&, const Router&, const CorsPolicy&, const StaticFiles&, RateLimiter& requestLimiter,
                    const ReleaseFiles* releases = nullptr);

  std::size_t bodyLimit(const HttpRequest& head) const override;
  HttpResponse handle(const HttpRequest&) override;
  std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) override;

 private:
  HttpResponse route(const HttpRequest&);
  HttpResponse api(const HttpRequest&);

  ApiContext& m_context;
  const Router& m_router;
  const CorsPolicy& m_cors;
  const StaticFiles& m_files;
  RateLimiter& m_requestLimiter;
  const ReleaseFiles* m_releases;
};

}  // namespace lanternby
