#pragma once

// Releases of the desktop application, served from an operator's directory (serve --releases DIR):
// "/latest.json", the release manifest the desktop updater checks (DIR/latest.json), and every
// archive and signature of DIR under "/releases/". The manifest is read afresh on every request, so
// replacing the file publishes a release; one that is not a usable manifest is answered 503 rather
// than passed on. Archives are served like the browser build's files (ranges, ETag, no path or
// link leaving DIR).

#include "service/api/http_message.h"
#include "service/api/static_files.h"

#include <filesystem>

namespace lanternby {

inline constexpr std::string_view kReleaseManifestPath = "/latest.json";
inline constexpr std::string_view kReleaseArchivePrefix = "/releases/";

class ReleaseFiles {
 public:
  explicit ReleaseFiles(std::filesystem::path directory);

  // Whether the request path is one of the releases' (answered by serve).
  static bool handles(std::string_view path);
  HttpResponse serve(const HttpRequest&) const;

 private:
  HttpResponse manifest() const;

  StaticFiles m_files;
};

}  // namespace lanternby
