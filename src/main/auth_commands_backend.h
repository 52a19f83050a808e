// The installation identity library behind the host's AuthBackend seam.
#pragma once

#include <memory>

#include "auth_backend.h"

namespace lanternby::host {

// Builds the library's commands (its HTTP client with the user agent "Lanternby/0.1.10", the Secret
// Service store, the clock), speaking to the service at `serviceOrigin`. Fails with "failed to
// build auth client: " and the library's error.
Result<std::unique_ptr<AuthBackend>> createAuthCommandsBackend(const std::string& serviceOrigin);

}  // namespace lanternby::host
