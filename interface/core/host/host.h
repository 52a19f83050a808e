// The one place that knows whether the interface runs inside the desktop host or in a browser:
// commands to the host, native event subscriptions, host file addresses and the app version.
// In a browser isInHost() is false and nothing is ever sent to a host.
//
//   invokeCommand(platform, "auth_session", {{"force", false}}, [this](Result<Json> session) { ... });
//   m_registrations += listenNative(platform, "quor-quit", [this] { standUp(); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/host_wire.h"
#include "interface/core/vocabulary/json.h"
#include "interface/platform/platform.h"

namespace lanternby {

// Error of every command attempted outside the host.
inline constexpr char kNotInHostError[] = "not-in-host";
// The host answered with something that is not JSON.
inline constexpr char kInvalidHostAnswerError[] = "invalid-host-answer";

bool isInHost(Platform& platform);
// The host's bridge object itself (what the screens that open links test for).
bool hasHostBridge(Platform& platform);

// Sends the command with its argument record; completes with the host's JSON result or its error
// text. Outside the host it fails with kNotInHostError (on a later task) without sending.
void invokeCommand(Platform& platform, std::string_view command, Json args, std::function<void(Result<Json>)> done);
inline void invokeCommand(Platform& platform, std::string_view command, std::function<void(Result<Json>)> done) {
  invokeCommand(platform, command, Json::object(), std::move(done));
}

// Subscribes the handler to a native event ("quor-quit"), from any window or, with a target,
// from the window of that label. `settled` learns whether the host confirmed the subscription
// (it is not called once the subscription has been ended). Ending the registration removes the
// handler at once and then tells the host; ended before the host confirmed, it is ended on the
// host as soon as the confirmation arrives. Outside the host nothing is sent and `settled` gets
// kNotInHostError.
Registration listenNative(Platform& platform, std::string_view event, std::function<void()> handler,
                          std::optional<std::string> target = std::nullopt,
                          std::function<void(Result<void>)> settled = {});

// Opens an outside address: in the system browser inside the host, in a new tab without opener
// and referrer in a browser.
void openOutsideAddress(Platform& platform, std::string_view url);

// An address the window can load for a host file path: scheme://localhost/<encoded path>.
std::string localFileUrl(std::string_view path, std::string_view scheme = host_wire::kLocalFileScheme);
// The same file in the local HTTP form: http://asset.localhost/<encoded path>.
std::string localFileHttpUrl(std::string_view path);
// The address an audio or video element can stream a host file from: the local HTTP form inside
// a Linux host (WebKitGTK's media player streams no custom scheme), the scheme form otherwise.
std::string localMediaFileUrl(Platform& platform, std::string_view path);

// The application's version from the host; "0.1.0" when the command fails, answers something
// other than a version text, or the interface is not in the host.
inline constexpr char kFallbackAppVersion[] = "0.1.0";
void appVersion(Platform& platform, std::function<void(std::string version)> done);

}  // namespace lanternby
