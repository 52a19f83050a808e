#pragma once

// "/web-version.json": which build of the browser interface is current. The build writes the
// file into the web directory; an operator can override its build id (to make running pages
// notice an update without rebuilding).

#include "service/api/http_message.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lanternby {

class SettingsStore;

inline constexpr std::size_t kWebBuildIdMax = 160;

// The build id of the web directory's own web-version.json, when it has a valid one.
std::optional<std::string> fileWebBuildId(const std::optional<std::filesystem::path>& webRoot);

// The id the service serves now: the operator's override, else the file's.
std::optional<std::string> currentWebBuildId(const std::optional<std::filesystem::path>& webRoot, SettingsStore&);

HttpResponse webVersionResponse(const std::optional<std::filesystem::path>& webRoot, SettingsStore&);

}  // namespace lanternby
