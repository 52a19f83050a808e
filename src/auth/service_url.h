// Which service the host authenticates against: a build setting, overridden for local builds by
// LANTERNBY_SERVICE_URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternby::auth {

inline constexpr char kServiceUrlVariable[] = "LANTERNBY_SERVICE_URL";

// The service's API origin built into the application (the build setting LANTERNBY_API_ORIGIN).
std::string builtInServiceUrl();

// The origin ("scheme://host[:port]") of an address: https anywhere, http only on this machine
// (127.0.0.0/8, localhost, [::1]), so tokens never cross a network in the clear. Nothing otherwise.
std::optional<std::string> serviceOriginOf(std::string_view url);

// The origin of LANTERNBY_SERVICE_URL when it is set and acceptable, else builtInServiceUrl().
std::string serviceUrlFromEnvironment();

}  // namespace lanternby::auth
