// The native events the desktop host emits to every window (each with a null payload) and the
// pages subscribe to with the host wire's listen command.
#pragma once

namespace lanternby::host_wire {

inline constexpr char kOpenSettingsEvent[] = "lanternby-open-settings";
inline constexpr char kCheckUpdateEvent[] = "lanternby-check-update";
inline constexpr char kCheckUpdateBackgroundEvent[] = "lanternby-check-update-background";
inline constexpr char kQuitEvent[] = "quor-quit";

}  // namespace lanternby::host_wire
