// The presence channel's address, fixed when the core loads.
#pragma once

#include <string>

#include "interface/core/auth/service_address.h"

namespace lanternby::presence {

// The presenceUrl setting (trimmed), else for a web page its own host with "/presence" (wss on
// a secure page, ws otherwise), else the built-in address. No query string.
std::string presenceAddress(const ServiceSettings& settings, const PageLocation& page);

}  // namespace lanternby::presence
