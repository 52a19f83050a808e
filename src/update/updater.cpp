#include "updater.h"

namespace lanternby::update {
namespace {

constexpr std::size_t kManifestLimit = 256 * 1024;

ErrorOr<MinisignPublicKey> readKey(const std::string& text) {
  if (text.empty()) return Error{"updates are not configured: no update public key is set"};
  return parseMinisignPublicKey(text);
}

}  // namespace

Updater::Updater(UpdaterSettings settings, ReleaseFetcher& fetcher, platform::UpdateInstaller& installer)
    : m_settings(std::move(settings)), m_fetcher(fetcher), m_installer(installer), m_key(readKey(m_settings.publicKey)) {}

ErrorOr<std::optional<Release>> Updater::check(std::chrono::milliseconds timeout) {
  // Without a key nothing could ever be installed: say so rather than offer a release.
  if (m_key.isError()) return Error{m_key.error()};
  if (!isAllowedReleaseUrl(m_settings.manifestUrl))
    return Error{"updates are not configured: the release manifest's address is not https"};
  auto manifest = m_fetcher.get(m_settings.manifestUrl, timeout, kManifestLimit, nullptr);
  if (manifest.isError()) return Error{"cannot check for updates: " + manifest.error()};
  return readReleaseManifest(manifest.value(), m_settings.platform, m_settings.runningVersion);
}

ErrorOr<std::string> Updater::download(const Release& release, const FetchProgress& progress) {
  auto archive = m_fetcher.get(release.url, std::chrono::milliseconds(0), kArchiveLimit, &progress);
  if (archive.isError()) return Error{"cannot download the update: " + archive.error()};
  return archive;
}

ErrorOr<Done> Updater::install(const Release& release, std::string_view archive) {
  if (m_key.isError()) return Error{m_key.error()};
  if (auto verified = verifyMinisign(m_key.value(), release.signature, archive); verified.isError()) return verified;
  if (auto installed = m_installer.install(release.version, archive); installed.isError())
    return Error{"cannot install the update: " + installed.error()};
  return Done{};
}

}  // namespace lanternby::update
