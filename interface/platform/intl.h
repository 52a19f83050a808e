// Locale-aware formatting: the time zone, parts of a local time, region names, collation,
// dates and upper-casing as the user's locale does them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

struct TimePart {
  std::string type;  // "hour", "minute", "literal", "dayPeriod", ...
  std::string value;
  bool operator==(const TimePart&) const = default;
};

enum class DateStyle {
  LocalDateTime,         // date and time, the locale's medium form
  MonthYearLong,         // "March 2026"
  MonthDayShort,         // "Mar 4"
  WeekdayMonthDayShort,  // "Wed, Mar 4"
  WeekdayFullDate,       // "Wednesday, March 4, 2026"
  HourMinute,            // "15:05" / "3:05 PM"
};

class Intl {
 public:
  virtual ~Intl() = default;
  virtual std::optional<std::string> resolvedTimeZone() = 0;
  // Numeric hour and two-digit minute of the instant in the zone, in the user's locale;
  // nothing when the zone is not known to the platform.
  virtual std::optional<std::vector<TimePart>> hourMinuteParts(std::string_view zone, double epochMs) = 0;
  virtual std::optional<std::string> regionName(std::string_view upperCaseCode) = 0;
  virtual int compare(std::string_view a, std::string_view b) = 0;      // the locale's collation
  virtual std::string formatDate(double epochMs, DateStyle style) = 0;  // in the local zone
  virtual std::optional<double> parseDate(std::string_view text) = 0;   // Date.parse
  virtual std::string toLocaleUpperCase(std::string_view text) = 0;
};

}  // namespace lanternby
