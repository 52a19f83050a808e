// Which commands the pages of both windows may call. A command that is not granted is refused, even
// when the host knows it.
#pragma once

#include <string_view>

namespace lanternby::host {

bool isCommandGranted(std::string_view command);

// The opener opens only addresses matching "https://**".
bool isExternalUrlAllowed(std::string_view url);

}  // namespace lanternby::host
