// The document root's platform class: "platform-web" in a browser, "platform-macos" inside the
// host when the system identifies itself as macOS. The style sheet keys materials on them. Where
// the host draws window buttons over the page, the root also carries "window-controls-over-content"
// and their width in the custom property --window-controls-width.
#pragma once

#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kPlatformWebClass[] = "platform-web";
inline constexpr char kPlatformMacosClass[] = "platform-macos";
inline constexpr char kWindowControlsClass[] = "window-controls-over-content";
inline constexpr char kWindowControlsWidthProperty[] = "--window-controls-width";

void applyPlatformClasses(Platform& platform);

}  // namespace lanternby
