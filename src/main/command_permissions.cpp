#include "command_permissions.h"

#include <algorithm>
#include <array>

#include "common/host_wire.h"

namespace lanternby::host {

bool isCommandGranted(std::string_view command) {
  // One capability for "room" and "pill". The process module's exit and the updater's combined
  // download-and-install are deliberately absent.
  static constexpr std::array<std::string_view, 16> kGranted{{
      host_wire::kListenCommand, host_wire::kUnlistenCommand, "event_emit", host_wire::kAppVersionCommand,
      host_wire::kOpenExternalUrlCommand, host_wire::kResolveResourcePathCommand, host_wire::kRestartAppCommand,
      host_wire::kCloseResourceCommand, host_wire::kStartWindowDragCommand, "auth_session", "auth_forget_session",
      "auth_sign_moderation_challenge", host_wire::kUpdateCheckCommand, host_wire::kUpdateDownloadCommand,
      host_wire::kUpdateInstallCommand,
      "test_probe",  // exists only when the desktop test enables its probe
  }};
  return std::find(kGranted.begin(), kGranted.end(), command) != kGranted.end();
}

bool isExternalUrlAllowed(std::string_view url) { return url.starts_with("https://"); }

}  // namespace lanternby::host
