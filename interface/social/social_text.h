// Short texts the social screens share: how long someone has sat, how long a cooldown has left,
// how long ago something happened, and a country's name.
#pragma once

#include <string>
#include <string_view>

#include "interface/platform/intl.h"

namespace lanternby::social {

// "Just arrived", "Here for 12 min", "Here for 2 hr", "Here for 1 hr 5 min".
std::string sittingLabel(double since, double now);
// "5s", "1m", "1m 1s"; never less than one second.
std::string readyInText(double milliseconds);
// "just now", "a minute ago", "12 minutes ago", "an hour ago", "3 hours ago".
std::string timeAgo(double at, double now);
// The locale's name of the region, or the upper-cased code when it has none.
std::string countryName(Intl& intl, std::string_view code);

}  // namespace lanternby::social
