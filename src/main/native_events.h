// The native events the host emits to every window; each carries a null payload.
#pragma once

#include <chrono>

namespace lanternby::host {

inline constexpr char kOpenSettingsEvent[] = "lanternby-open-settings";
inline constexpr char kCheckUpdateEvent[] = "lanternby-check-update";
inline constexpr char kCheckUpdateBackgroundEvent[] = "lanternby-check-update-background";
inline constexpr char kQuitEvent[] = "quor-quit";

// How long the pages have to announce the user's departure before the process ends.
inline constexpr std::chrono::milliseconds kQuitDelay{250};
inline constexpr std::chrono::seconds kBackgroundUpdateInterval{900};

}  // namespace lanternby::host
