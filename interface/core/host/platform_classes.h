// The document root's platform class: "platform-web" in a browser, "platform-macos" inside the
// host when the system identifies itself as macOS. The style sheet keys materials on them.
#pragma once

#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kPlatformWebClass[] = "platform-web";
inline constexpr char kPlatformMacosClass[] = "platform-macos";

void applyPlatformClasses(Platform& platform);

}  // namespace lanternby
