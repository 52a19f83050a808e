// The application's per-user versions directory on Linux:
//
//   <root>/0.1.10/lanternby, <root>/0.1.10/resources/…    one directory per installed version
//   <root>/current -> 0.1.11                              the version a start or restart runs
//
// An update archive (a ustar archive compressed with brotli, holding "lanternby" and "resources/")
// is unpacked into a hidden directory beside the others, renamed to its version, and "current" is
// switched to it by renaming a new link over the old one, so "current" is always one whole version.
// Archives may hold only plain files and directories with relative names inside them.
#pragma once

#include <filesystem>

#include "../update_installer.h"

namespace lanternby::platform {

class VersionsDirectory final : public UpdateInstaller {
 public:
  // root: $LANTERNBY_VERSIONS_DIR, else $XDG_DATA_HOME/lanternby/versions, else
  // ~/.local/share/lanternby/versions.
  static std::filesystem::path defaultRoot();

  VersionsDirectory(std::filesystem::path root, std::filesystem::path runningExecutable);

  Result<void> install(std::string_view version, std::string_view archive) override;
  std::filesystem::path executableToRestart() const override;

  // Exposed for tests: the files a release archive holds, unpacked below `directory` (which exists).
  static Result<void> unpack(std::string_view archive, const std::filesystem::path& directory);

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_runningExecutable;
  bool m_installed = false;  // this run switched "current" to a new version
};

}  // namespace lanternby::platform
