#include "local_dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace lanternby {

namespace {

constexpr double kDayMs = 86'400'000;

std::string utcDate(double epochMs) {
  auto seconds = static_cast<std::time_t>(std::floor(epochMs / 1000));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

}  // namespace

std::optional<double> localNoon(Intl& intl, std::string_view isoDate) {
  return intl.parseDate(std::string(isoDate) + "T12:00:00");  // no zone: read as local time
}

std::string localDate(Intl& intl, Clock& clock, int daysBack) {
  double now = clock.nowMs() - daysBack * kDayMs;
  // The local date is within a day of the UTC one: the candidate whose local day holds `now`.
  for (double shift : {0.0, -kDayMs, kDayMs}) {
    std::string candidate = utcDate(now + shift);
    auto utcMidnight = intl.parseDate(candidate + "T00:00:00Z");
    auto start = intl.parseDate(candidate + "T00:00:00");
    if (!utcMidnight || !start) continue;
    auto end = intl.parseDate(utcDate(*utcMidnight + kDayMs) + "T00:00:00");
    if (end && *start <= now && now < *end) return candidate;
  }
  return utcDate(now);
}

}  // namespace lanternby
