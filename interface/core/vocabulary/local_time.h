// The user's time zone, and another person's local time as a short text (3:05pm, 15:05).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interface/platform/intl.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

// The platform's resolved IANA zone; "UTC" when it has none.
std::string localTimeZone(Intl& intl);

// Hour and minute of the instant in the zone, in the user's locale: the day period in lower case
// without spaces or dots, white-space literals dropped. Nothing for a zone the platform rejects.
std::optional<std::string> formatLocalTime(Intl& intl, std::string_view zone, double epochMs);
std::optional<std::string> formatLocalTime(Intl& intl, Clock& clock, std::string_view zone);  // now

}  // namespace lanternby
