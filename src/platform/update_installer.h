// Puts a downloaded, verified update in place of the running version, and says what a restart runs.
// Linux: linux/versions_directory (a per-user versions directory, switched atomically); a macOS
// backend (replacing the application bundle) is planned behind the same interface.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace lanternby::platform {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // `archive` is the release archive of `version`, whose signature the caller has checked. A failure
  // leaves the running version, and what a restart runs, as they were.
  virtual Result<void> install(std::string_view version, std::string_view archive) = 0;
  // What a restart starts: the version switched in last, else the running executable.
  virtual std::filesystem::path executableToRestart() const = 0;
};

}  // namespace lanternby::platform
