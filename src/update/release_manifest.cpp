/*
 * Decides from the manifest's JSON whether there is a release to install. readReleaseManifest
 * compares versions before it looks at the platforms, so a manifest that offers nothing newer is
 * not examined further. It has three outcomes: an error for a manifest it cannot use, an empty
 * optional when there is nothing to install, and a filled Release. The version helpers work on
 * plain text and keep no state between calls.
 */
#include "release_manifest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

#include "../main/service_origin.h"

namespace lanternby::update {
namespace {

// parseVersion returns one only with exactly three numbers, and compareVersions relies on that
// when it indexes them unchecked.
struct Version {
  std::vector<unsigned long> numbers;  // major, minor, patch
  std::vector<std::string> pre;        // pre-release identifiers; empty for a release
};

// Digits without a leading zero: "0" and "10" pass, "01" and the empty text do not. The test for
// emptiness comes first because text[0] needs a character.
bool isNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos &&
         (text.size() == 1 || text[0] != '0');
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// parseVersion depends on this to refuse them. The parts are views into the caller's text and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<Version> parseVersion(std::string_view text) {
  if (text.starts_with("v")) text.remove_prefix(1);
  // Build metadata has no say in the order, so it is dropped. This comes before the search for a
  // hyphen, or the one in "1.0.0+a-b" would be taken for the start of a pre-release.
  if (std::size_t build = text.find('+'); build != std::string_view::npos) text = text.substr(0, build);
  Version version;
  std::string_view core = text.substr(0, text.find('-'));
  auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  for (auto part : numbers) {
    unsigned long value = 0;
    // from_chars reports a number too large for unsigned long as an error, so such a version is
    // refused instead of wrapping round.
    if (!isNumber(part) || std::from_chars(part.data(), part.data() + part.size(), value).ec != std::errc())
      return std::nullopt;
    version.numbers.push_back(value);
  }
  // A shorter core means there was a hyphen. For "0.1.0-" the core has 5 characters of 6, the rest
  // is empty, and split's single empty part is refused below. Later hyphens stay inside the
  // identifiers.
  if (core.size() < text.size()) {
    for (auto part : split(text.substr(core.size() + 1), '.')) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string_view::npos)
        return std::nullopt;
      version.pre.emplace_back(part);
    }
  }
  return version;
}

// Numeric identifiers are compared by length before text, which puts "2" before "10" without
// converting them, so none is too long to compare.
int compareIdentifiers(const std::string& a, const std::string& b) {
  bool aNumeric = a.find_first_not_of("0123456789") == std::string::npos;
  bool bNumeric = b.find_first_not_of("0123456789") == std::string::npos;
  if (aNumeric && bNumeric) return a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : a.compare(b);
  if (aNumeric != bNumeric) return aNumeric ? -1 : 1;  // numbers sort before words
  return a.compare(b);
}

// A missing member and one of another type both read as empty, which lets the caller decide
// whether that is an error.
std::string text(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string_view currentPlatformKey() {
#if defined(__APPLE__)
  constexpr std::string_view os = "darwin";
#else
  constexpr std::string_view os = "linux";
#endif
#if defined(__aarch64__)
  return os == "darwin" ? "darwin-aarch64" : "linux-aarch64";
#else
  return os == "darwin" ? "darwin-x86_64" : "linux-x86_64";
#endif
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  auto left = parseVersion(a);
  auto right = parseVersion(b);
  if (!left || !right) return std::nullopt;
  // The first number that differs decides: 0.2.0 is above 0.1.99 because 2 beats 1 before the
  // patch is reached.
  for (std::size_t i = 0; i < 3; ++i)
    if (left->numbers[i] != right->numbers[i]) return left->numbers[i] < right->numbers[i] ? -1 : 1;
  // A release sorts after its pre-releases.
  if (left->pre.empty() || right->pre.empty())
    return left->pre.empty() == right->pre.empty() ? 0 : left->pre.empty() ? 1 : -1;
  // When all shared identifiers are equal, the longer list is the newer one: "1.0.0-beta" sorts
  // before "1.0.0-beta.1".
  for (std::size_t i = 0; i < std::min(left->pre.size(), right->pre.size()); ++i)
    if (int order = compareIdentifiers(left->pre[i], right->pre[i]); order != 0) return order < 0 ? -1 : 1;
  return left->pre.size() == right->pre.size() ? 0 : left->pre.size() < right->pre.size() ? -1 : 1;
}

bool isAllowedReleaseUrl(std::string_view url) {
  // The prefix alone is 8 characters, so something has to follow it.
  if (url.starts_with("https://")) return url.size() > 8;
  auto origin = host::parseServiceUrl(url);
  return origin.ok() && origin.value().loopback;
}

Result<std::optional<Release>> readReleaseManifest(std::string_view json, std::string_view platform,
                                                   std::string_view running) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line tests.
  auto manifest = nlohmann::json::parse(json, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return Error{"the release manifest is not a JSON object"};
  Release release;
  release.version = text(manifest, "version");
  // A missing version reads as empty and ends in the error below, and so does a `running` that is
  // not a version.
  auto order = compareVersions(release.version, running);
  if (!order) return Error{"the release manifest names no valid version"};
  if (*order <= 0) return std::optional<Release>();

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return Error{"the release manifest lists no platforms"};
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) return std::optional<Release>();  // nothing for this platform yet
  if (!entry->is_object()) return Error{"the release manifest's entry for " + std::string(platform) + " is broken"};
  release.url = text(*entry, "url");
  release.signature = text(*entry, "signature");
  if (!isAllowedReleaseUrl(release.url))
    return Error{"the release archive's address is not https (or http on this machine)"};
  if (release.signature.empty()) return Error{"the release has no signature"};
  // Notes and date are optional, so their absence leaves them empty and is no error.
  release.notes = text(manifest, "notes");
  release.date = text(manifest, "pub_date");
  // "v0.1.11" becomes "0.1.11" here, and Updater::install hands this form to the installer as the
  // version.
  release.version = std::string(release.version.starts_with("v") ? release.version.substr(1) : release.version);
  release.rawJson = std::string(json);
  return std::optional<Release>(std::move(release));
}

}  // namespace lanternby::update
