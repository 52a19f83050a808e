// Calendar dates on this device: today's local date as YYYY-MM-DD, and a date read at local noon
// so that no time zone moves it to another day.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interface/platform/intl.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

std::optional<double> localNoon(Intl& intl, std::string_view isoDate);
// The local date `daysBack` days before today.
std::string localDate(Intl& intl, Clock& clock, int daysBack = 0);

}  // namespace lanternby
