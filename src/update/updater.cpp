/*
 * Joins the manifest reader, the fetcher, the signature check and the installer. The Release that
 * check returns supplies the address for download and the signature for install, which takes the
 * downloaded bytes. The key is parsed once, at construction; if that fails, check and install both
 * return the stored error.
 */
#include "updater.h"

namespace lanternby::update {
namespace {

constexpr std::size_t kManifestLimit = 256 * 1024;

Result<MinisignPublicKey> readKey(const std::string& text) {
  if (text.empty()) return Error{"updates are not configured: no update public key is set"};
  return parseMinisignPublicKey(text);
}

}  // namespace

// m_key is read from m_settings, so m_settings must stay declared before it. The fetcher and
// installer are held by reference and must outlive the updater.
Updater::Updater(UpdaterSettings settings, ReleaseFetcher& fetcher, platform::UpdateInstaller& installer)
    : m_settings(std::move(settings)),
      m_fetcher(fetcher),
      m_installer(installer),
      m_key(readKey(m_settings.publicKey)) {}

Result<std::optional<Release>> Updater::check(std::chrono::milliseconds timeout) {
  // Without a key nothing could ever be installed: say so rather than offer a release.
  if (!m_key.ok()) return Error{m_key.error().code};
  if (!isAllowedReleaseUrl(m_settings.manifestUrl))
    return Error{"updates are not configured: the release manifest's address is not https"};
  auto manifest = m_fetcher.get(m_settings.manifestUrl, timeout, kManifestLimit, nullptr);
  if (!manifest.ok()) return Error{"cannot check for updates: " + manifest.error().code};
  return readReleaseManifest(manifest.value(), m_settings.platform, m_settings.runningVersion);
}

Result<std::string> Updater::download(const Release& release, const FetchProgress& progress) {
  // A zero timeout sets no bound on the whole transfer, so a large archive may take its time on a
  // slow line.
  auto archive = m_fetcher.get(release.url, std::chrono::milliseconds(0), kArchiveLimit, &progress);
  if (!archive.ok()) return Error{"cannot download the update: " + archive.error().code};
  return archive;
}

Result<void> Updater::install(const Release& release, std::string_view archive) {
  if (!m_key.ok()) return Error{m_key.error().code};
  if (auto verified = verifyMinisign(m_key.value(), release.signature, archive); !verified.ok()) return verified;
  if (auto installed = m_installer.install(release.version, archive); !installed.ok())
    return Error{"cannot install the update: " + installed.error().code};
  return {};
}

}  // namespace lanternby::update
