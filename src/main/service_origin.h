// The origin of the service the pages talk to (LANTERNBY_SERVICE_URL for local builds).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby::host {

struct ServiceOrigin {
  std::string http;       // "http://127.0.0.1:8787"
  std::string websocket;  // "ws://127.0.0.1:8787"
  bool loopback = false;  // 127.0.0.0/8, localhost or [::1]
};

// Accepts https:// addresses, and http:// ones only on this machine (loopback); path, query and
// fragment are dropped. Anything else is refused with a reason.
Result<ServiceOrigin> parseServiceUrl(std::string_view url);

inline constexpr char kServiceUrlVariable[] = "LANTERNBY_SERVICE_URL";

// The one service origin of this run, which the host authenticates against, its pages' policy
// names and the interface is told: `configured` (the value of LANTERNBY_SERVICE_URL; null or empty
// when unset), else the built-in origin. A configured value that is not acceptable is an error,
// never a silent fall back to another service.
Result<ServiceOrigin> chooseServiceOrigin(std::string_view builtIn, const char* configured);

}  // namespace lanternby::host
