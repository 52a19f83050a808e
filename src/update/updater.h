// The host's updater: checks the configured release manifest, downloads a release's archive,
// checks its detached minisign signature against the configured public key and only then hands it
// to the platform's installer. Every step may run on any thread; one instance serves the run.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "../platform/update_installer.h"
#include "minisign.h"
#include "release_fetcher.h"
#include "release_manifest.h"

namespace lanternby::update {

struct UpdaterSettings {
  std::string manifestUrl;     // ".../latest.json": https, or http on this machine
  std::string publicKey;       // base64 of the minisign public key file (152 characters); empty: none
  std::string runningVersion;  // "0.1.10"
  std::string platform;        // the manifest's key for this build ("linux-x86_64")
};

// Largest archive the updater accepts.
inline constexpr std::size_t kArchiveLimit = std::size_t(512) << 20;

class Updater {
 public:
  Updater(UpdaterSettings, ReleaseFetcher&, platform::UpdateInstaller&);

  const UpdaterSettings& settings() const { return m_settings; }
  // A release newer than the running version, or nothing. Fails when updates are not configured, the
  // manifest cannot be fetched in `timeout` or is not valid.
  Result<std::optional<Release>> check(std::chrono::milliseconds timeout);
  // The release's archive, as published (not yet verified).
  Result<std::string> download(const Release&, const FetchProgress&);
  // Verifies `archive` against the release's signature, then installs it. Nothing is unpacked from an
  // archive whose signature does not hold; a failure leaves the running version untouched.
  Result<void> install(const Release&, std::string_view archive);
  // What a restart starts.
  std::filesystem::path executableToRestart() const { return m_installer.executableToRestart(); }
  void abortTransfers() { m_fetcher.abortAll(); }

 private:
  UpdaterSettings m_settings;
  ReleaseFetcher& m_fetcher;
  platform::UpdateInstaller& m_installer;
  Result<MinisignPublicKey> m_key;
};

}  // namespace lanternby::update
