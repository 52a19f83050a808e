/*
 * Answers requests for desktop releases out of one directory. A caller asks handles first and
 * passes matching requests to serve, which sends the manifest address to manifest() and hands the
 * rest, with the prefix cut off, to StaticFiles. The manifest is parsed and checked on each
 * request, while archives go out without any check against it.
 */
#include "service/api/release_files.h"

#include "service/api/responses.h"
#include "service/base/json.h"

#include <fstream>
#include <sstream>

namespace lanternby {

namespace {

constexpr std::uintmax_t kManifestLimit = 256 * 1024;

// The manifest's shape as the updater reads it: a version, and per platform an archive address
// and its signature.
bool usableManifest(const Json& manifest) {
  auto version = jsonText(manifest, "version");
  if (!version || version->empty()) return false;
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object() || platforms->empty()) return false;
  // One incomplete platform makes the whole manifest unusable, even if the others are fine.
  for (const auto& [name, platform] : platforms->items()) {
    if (!platform.is_object() || !jsonText(platform, "url") || !jsonText(platform, "signature")) return false;
  }
  return true;
}

}  // namespace

ReleaseFiles::ReleaseFiles(std::filesystem::path directory) : m_files(std::move(directory)) {}

bool ReleaseFiles::handles(std::string_view path) {
  return path == kReleaseManifestPath ||
         (path.starts_with(kReleaseArchivePrefix) && path.size() > kReleaseArchivePrefix.size());
}

HttpResponse ReleaseFiles::serve(const HttpRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD")
    return errorResponse(405, "method-not-allowed").setHeader("allow", "GET, HEAD");
  if (request.path == kReleaseManifestPath) {
    HttpResponse response = manifest();
    // Cleared only after the full answer is built, so HEAD gets the same status and headers as
    // GET.
    if (request.method == "HEAD") response.body.clear();
    return response;
  }
  HttpRequest inDirectory = request;
  // Keeps the prefix's last slash: "/releases/app.zip" becomes "/app.zip". Relies on handles
  // having accepted the path, since substr throws when the path is shorter than the cut.
  inDirectory.path = request.path.substr(kReleaseArchivePrefix.size() - 1);
  // The manifest has one address; an archive never answers for it.
  if (inDirectory.path == kReleaseManifestPath) return errorResponse(404, "not-found");
  return m_files.serve(inDirectory);
}

HttpResponse ReleaseFiles::manifest() const {
  auto file = m_files.realFile(kReleaseManifestPath);
  if (!file) return errorResponse(404, "no-release");
  std::error_code error;
  // Measured before reading, so an oversized file is not loaded into memory. Exactly 262144 bytes
  // still passes.
  if (std::filesystem::file_size(*file, error) > kManifestLimit || error)
    return errorResponse(503, "release-manifest-invalid");
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = parseJsonObject(text.str());
  if (!in || !parsed || !usableManifest(*parsed)) return errorResponse(503, "release-manifest-invalid");
  return jsonResponse(200, *parsed);  // no-store: a new release shows at the next check
}

}  // namespace lanternby
