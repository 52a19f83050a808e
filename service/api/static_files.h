#pragma once

// The browser build, served from a directory: GET and HEAD, "/" as index.html, byte ranges for
// media, revalidation by ETag. No directory listings, no path leaving the directory, no hidden
// files, nothing a symbolic link leads to outside the directory; everything else is 404.

#include "service/api/http_message.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lanternby {

std::string_view contentTypeFor(const std::filesystem::path&);

// The file below `root` that a request path names, when it is a safe name; the file may not exist.
std::optional<std::filesystem::path> resolveStaticPath(const std::filesystem::path& root, std::string_view requestPath);

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
enum class RangeRequest { Whole, Partial, Unsatisfiable };
// Reads one "bytes=" range of a Range header for a file of `size` bytes. Several ranges, or a
// header that is not a byte range, are answered with the whole file.
RangeRequest parseRange(std::string_view header, std::uint64_t size, ByteRange& range);

class StaticFiles {
 public:
  explicit StaticFiles(std::optional<std::filesystem::path> root);

  const std::optional<std::filesystem::path>& root() const { return m_root; }
  HttpResponse serve(const HttpRequest&) const;
  // The regular file a request path names, with every link resolved; nothing when that is not
  // inside the directory (a symbolic link pointing out of it) or not a file.
  std::optional<std::filesystem::path> realFile(std::string_view requestPath) const;

 private:
  std::optional<std::filesystem::path> m_root;
};

}  // namespace lanternby
