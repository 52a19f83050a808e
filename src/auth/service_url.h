// Which service the host authenticates against: the origin the host chose at start (the build
// setting, or LANTERNBY_SERVICE_URL; see src/main/service_origin.h), checked once more here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternby::auth {

// The service's API origin built into the application (the build setting LANTERNBY_API_ORIGIN).
std::string builtInServiceUrl();

// The origin ("scheme://host[:port]") of an address: https anywhere, http only on this machine
// (127.0.0.0/8, localhost, [::1]), so tokens never cross a network in the clear. Nothing otherwise.
std::optional<std::string> serviceOriginOf(std::string_view url);

}  // namespace lanternby::auth
