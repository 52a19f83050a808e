// "Later" on an update card silences that version (or web build) for an hour on this device.
#pragma once

#include <string>
#include <string_view>

#include "interface/platform/storage.h"

namespace lanternby::update {

inline constexpr double kDismissalMs = 3'600'000;

std::string nativeDismissalKey(std::string_view version);  // "lanternby:update-dismissed:{version}"
std::string webDismissalKey(std::string_view buildId);     // "lanternby:web-update-dismissed:{buildId}"
// A reload outside a room that should have brought this build; if it did not (a stale cache
// served the old one again), the page must not reload over and over.
std::string webReloadKey(std::string_view buildId);  // "lanternby:web-update-reloaded:{buildId}"

// Stores the time of the dismissal (milliseconds since the epoch).
void dismiss(KeyValueStore& storage, const std::string& key, double nowMs);
// Dismissed less than an hour ago. A stored value that is not a time counts as never dismissed.
bool dismissedRecently(KeyValueStore& storage, const std::string& key, double nowMs);

}  // namespace lanternby::update
