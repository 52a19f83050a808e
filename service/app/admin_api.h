#pragma once

// The operator's way into a running service: a listener on the loopback interface only, that
// answers requests carrying the token written to the data directory (admin-endpoint.json, mode
// 0600). The admin command changes the database itself and then asks the running service, here,
// to act on the change at once (kick a suspended account, close a place, hand connections off).

#include "service/api/router.h"
#include "service/base/clock.h"
#include "service/net/server.h"

#include <filesystem>
#include <string>

namespace lanternby {

class PresenceEvents;

class AdminApi final : public net::RequestHandler {
 public:
  AdminApi(std::string token, PresenceEvents&, SystemClock&);

  std::size_t bodyLimit(const HttpRequest&) const override { return 16 * 1024; }
  HttpResponse handle(const HttpRequest&) override;
  std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) override;

 private:
  std::string m_token;
  PresenceEvents& m_presence;
  SystemClock& m_clock;
  Router m_router;
};

// The file a running service leaves in its data directory for the admin command.
inline constexpr const char* kAdminEndpointFile = "admin-endpoint.json";
struct AdminEndpoint {
  std::string url;  // "http://127.0.0.1:PORT"
  std::string token;
};
bool writeAdminEndpoint(const std::filesystem::path& dataDir, const AdminEndpoint&);
std::optional<AdminEndpoint> readAdminEndpoint(const std::filesystem::path& dataDir);
void removeAdminEndpoint(const std::filesystem::path& dataDir);

}  // namespace lanternby
