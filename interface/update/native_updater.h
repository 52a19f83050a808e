// The desktop host's updater as the update card sees it: a check that may find a newer signed
// release, and for that release a handle that downloads, installs and is closed. HostUpdater
// speaks the host's update commands; tests give the card a scripted updater instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "interface/platform/platform.h"

namespace lanternby::update {

// How long a native check may take before it counts as failed.
inline constexpr double kNativeCheckTimeoutMs = 15'000;

struct Release {
  std::string currentVersion;
  std::string version;
  std::string date;
  std::string body;  // release notes
};

// Bytes of a download as they arrive: the total when the host knows it, then each piece.
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> contentLength)> started;
  std::function<void(std::uint64_t chunkLength)> received;
  std::function<void()> finished;
};

// One release found by a check. Destroying the handle closes it (and the downloaded bytes) on
// the host.
class UpdateHandle {
 public:
  virtual ~UpdateHandle() = default;
  virtual const Release& release() const = 0;
  virtual void download(DownloadProgress progress, std::function<void(Result<void>)> done) = 0;
  // Fails with "Update.install called before Update.download" when nothing was downloaded.
  virtual void install(std::function<void(Result<void>)> done) = 0;
};

class NativeUpdater {
 public:
  virtual ~NativeUpdater() = default;
  // A newer release, nothing when this version is the newest, or the error.
  virtual void check(std::function<void(Result<std::unique_ptr<UpdateHandle>>)> done) = 0;
  // Starts the installed version in place of this one; `failed` hears when that could not be done
  // (on success this process ends).
  virtual void relaunch(std::function<void(Error)> failed) = 0;
};

// The updater of the desktop host, through its bridge commands.
std::unique_ptr<NativeUpdater> hostUpdater(Platform& platform);

}  // namespace lanternby::update
