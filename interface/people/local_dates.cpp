#include "local_dates.h"

#include <cmath>
#include <cstdio>

namespace lanternby {

namespace {

constexpr double kDayMs = 86'400'000;

// The UTC calendar date of an instant, computed here: the C library's calendar functions abort in
// the browser build.
std::string utcDate(double epochMs) {
  long long days = static_cast<long long>(std::floor(epochMs / kDayMs));
  // Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long monthIndex = (5 * dayOfYear + 2) / 153;
  int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, month, day);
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
