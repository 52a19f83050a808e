/*
 * Answers page requests for local files below one directory. serve asks allowedFile to turn the
 * address into a real path, which means splitting, decoding, resolving links and checking that the
 * result lies below the directory. A path that passes is read and handed to answerWithBody; one
 * that fails gets 403, or 404 if it names a missing file inside.
 */
#include "resource_scheme.h"

#include <fstream>
#include <iterator>

#include "app_identity.h"
#include "app_scheme.h"
#include "content_type.h"
#include "url_path.h"

namespace lanternby::host {
namespace {

platform::SchemeResponse forbidden() {
  platform::SchemeResponse response;
  response.status = 403;
  response.contentType = "text/plain; charset=utf-8";
  response.body = "forbidden";
  return response;
}

// Compares whole path components rather than text, so /m/room-other is not within /m/room. The
// directory itself does not count either: once its components are used up, the file must have at
// least one left.
bool isWithin(const std::filesystem::path& file, const std::filesystem::path& directory) {
  auto fileIt = file.begin();
  for (auto dirIt = directory.begin(); dirIt != directory.end(); ++dirIt, ++fileIt) {
    if (dirIt->empty())  // a trailing separator
      continue;
    if (fileIt == file.end() || *fileIt != *dirIt) return false;
  }
  return fileIt != file.end();
}

}  // namespace

ResourceScheme::ResourceScheme(std::filesystem::path allowedDirectory) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(allowedDirectory, error);
  // An empty path marks a directory that could not be resolved; allowedFile then refuses every
  // request.
  m_allowedDirectory = error ? std::filesystem::path() : canonical;
}

std::optional<std::filesystem::path> ResourceScheme::allowedFile(std::string_view uri) const {
  if (m_allowedDirectory.empty()) return std::nullopt;
  auto parts = splitUrl(uri);
  if (!parts || parts->scheme != kResourceScheme || parts->host != host_wire::kLocalFileHost) return std::nullopt;
  auto decoded = percentDecode(parts->path);
  if (!decoded) return std::nullopt;
  // "/%2Fhome%2Fx" decodes to "//home/x": the file path is everything after the first slash.
  std::string filePath = decoded->starts_with("//") ? decoded->substr(1) : *decoded;
  if (!filePath.starts_with("/")) return std::nullopt;
  std::error_code error;
  // canonical resolves links and "..", so the check below sees the real location. It also fails
  // for a file that does not exist, which serve has to tell apart from a refusal.
  auto canonical = std::filesystem::canonical(filePath, error);
  if (error || !isWithin(canonical, m_allowedDirectory)) return std::nullopt;
  return canonical;
}

platform::SchemeResponse ResourceScheme::serve(const platform::SchemeRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") return notFound();
  auto file = allowedFile(request.uri);
  if (!file) {
    // Tell a missing file inside the directory from a refusal, without reading anything outside.
    auto parts = splitUrl(request.uri);
    auto decoded = parts ? percentDecode(parts->path) : std::nullopt;
    if (decoded && !m_allowedDirectory.empty()) {
      std::string filePath = decoded->starts_with("//") ? decoded->substr(1) : *decoded;
      // Normalised as text, since canonical cannot resolve a missing file. isWithin is tested
      // before exists, so a path that lies outside gets 403 here whether or not a file is there.
      auto normal = std::filesystem::path(filePath).lexically_normal();
      if (isWithin(normal, m_allowedDirectory) && !std::filesystem::exists(normal)) return notFound();
    }
    return forbidden();
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return notFound();
  std::ifstream stream(*file, std::ios::binary);
  if (!stream) return notFound();
  // The whole file is read even when a byte range is asked for; answerWithBody is given the full
  // content.
  std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  auto response = answerWithBody(request, contentTypeForPath(file->string()), std::move(content));
  // Media from here is drawn into WebGL textures by the app's pages, another origin.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return response;
}

}  // namespace lanternby::host
