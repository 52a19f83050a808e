// The release manifest at the configured "/latest.json": the newest version, its notes and date, and
// per platform the archive's address and detached signature:
//   {"version": "0.1.11", "notes": "…", "pub_date": "2026-12-18T20:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/lanternby-0.1.11-linux-x86_64.tar.br",
//                                   "signature": "<base64 of the .minisig file>"}}}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby::update {

struct Release {
  std::string version;
  std::string notes;  // may be empty
  std::string date;   // as published (RFC 3339); may be empty
  std::string url;    // this platform's archive
  std::string signature;
  std::string rawJson;  // the whole manifest, as received
};

// The platform key this build installs ("linux-x86_64", "linux-aarch64", "darwin-aarch64", …).
std::string_view currentPlatformKey();

// The release for `platform`, when the manifest is valid and offers one newer than `running`; nothing
// when it offers nothing newer (or nothing for this platform). Errors name what is wrong.
Result<std::optional<Release>> readReleaseManifest(std::string_view json, std::string_view platform,
                                                   std::string_view running);

// Compares two versions "MAJOR.MINOR.PATCH[-PRE]" (a leading "v" is allowed) as semantic versions:
// negative, zero or positive. Nothing when either is not a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Whether the updater may fetch from this address: https, or http on this machine only.
bool isAllowedReleaseUrl(std::string_view url);

}  // namespace lanternby::update
