// Who the application is: fixed at build time.
#pragma once

#include "common/host_wire.h"

namespace lanternby::host {

inline constexpr char kProductName[] = "Lanternby";
inline constexpr char kVersion[] = "0.1.10";
inline constexpr char kUserAgent[] = "Lanternby/0.1.10";
inline constexpr char kBundleIdentifier[] = "co.brackwell.lanternby";
inline constexpr char kDescription[] = "A room you sit in while you work, study, or read.";

// The exit code with which the restart command ends the process; the host then starts anew.
inline constexpr int kRestartExitCode = 2147483647;

// The application's own scheme serves the embedded interface and is the pages' origin.
inline constexpr char kAppScheme[] = "lanternby";
inline constexpr char kAppHost[] = "app";
inline constexpr char kAppOrigin[] = "lanternby://app";
// The local-file scheme: asset://localhost/<percent-encoded absolute path>. Its "local HTTP form"
// (http://asset.localhost) is what the same pages use on platforms without custom schemes.
inline constexpr const char* kResourceScheme = host_wire::kLocalFileScheme;  // "asset"
inline constexpr char kResourceHttpOrigin[] = "http://asset.localhost";

// The only directory, under the resources next to the executable, that pages may read files from.
inline constexpr char kReadingRoomMediaDirectory[] = "media/reading-room";

// The video service's web origin (its embedded player) and the service's API origin.
inline constexpr char kVideoServiceOrigin[] = "https://www.youtube.com";

}  // namespace lanternby::host
