// The pill's two lines as text: how many people are here, and what the user is doing there and
// for how long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interface/core/vocabulary/activity.h"

namespace lanternby {

// "1 here", or the number followed by " here" (negative counts read 0).
std::string hereText(std::int64_t count);

// The count a "… here" text starts with: its leading decimal digits, 0 when there are none.
std::int64_t readHereCount(std::string_view text);

// "not sitting" without a seat; otherwise the kind's verb, " · " and the time since `sinceMs`
// (local clock against the service's `since`, uncorrected): "12m", "1h 05m"; never negative.
std::string ownLineText(std::optional<double> sinceMs, std::optional<ActivityKind> kind, double nowMs);

}  // namespace lanternby
