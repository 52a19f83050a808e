// The content security policy every page of both windows is served with.
#pragma once

#include <optional>
#include <string>

#include "service_origin.h"

namespace lanternby::host {

// The pages may frame the service (its video bridge page). A loopback service, as local builds use,
// may also be reached over http: and ws:.
std::string buildContentSecurityPolicy(const ServiceOrigin& service);

}  // namespace lanternby::host
