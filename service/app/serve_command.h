#pragma once

// `lanternby-service serve`: the local service, on one origin: the browser build at "/", the API
// below "/v1/", the presence channel at "/presence" and "/web-version.json".

#include "service/api/api_context.h"
#include "service/app/options.h"
#include "service/base/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lanternby {

struct ServeOptions {
  ListenAddress listen;
  std::filesystem::path dataDir = "var/service";
  std::optional<std::filesystem::path> webDir;  // default build/web/dist when it exists
  std::optional<std::filesystem::path> assetsDir;
  std::vector<std::string> allowedOrigins;  // default: the desktop host's own origin
  int threads = 2;
  ApiLimits limits;
  std::string communityUrl;
  // How long a seat waits for its owner after the owner's last connection went.
  std::optional<std::int64_t> seatGraceMs;
  // The desktop application's releases (latest.json and the archives); none: not served.
  std::optional<std::filesystem::path> releasesDir;
  // Test runs only: the video bridge page plays a local clip through a stand-in of the video
  // service's player API.
  bool videoPlayerStandIn = false;
};

// argv[0] is "serve". Unknown or malformed options are an error that names them.
ApiResult<ServeOptions> parseServeOptions(int argc, char** argv);

// Runs until SIGINT or SIGTERM; returns the process exit status.
int runServe(const ServeOptions&);

}  // namespace lanternby
