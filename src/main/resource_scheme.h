// Serves local files to the pages (asset://localhost/<percent-encoded absolute path>), only from one
// allowed directory and what lies below it.
#pragma once

#include <filesystem>

#include "../platform/shell.h"

namespace lanternby::host {

class ResourceScheme {
 public:
  // allowedDirectory need not exist; then every request is refused.
  explicit ResourceScheme(std::filesystem::path allowedDirectory);

  // 403 for a path outside the allowed directory (after following links), 404 for one that is not a
  // readable regular file; byte ranges like the app scheme.
  platform::SchemeResponse serve(const platform::SchemeRequest&) const;

  // The absolute, link-free file path a request names when it may be read.
  std::optional<std::filesystem::path> allowedFile(std::string_view uri) const;

 private:
  std::filesystem::path m_allowedDirectory;
};

}  // namespace lanternby::host
