// FakeIntl: locale formatting from fixed tables, so native tests are exact and need no ICU.
//
// Locales: "en-US" (the default: 12-hour clock, month before day) and "en-GB" (24-hour clock,
// day before month). Like current browsers, the 12-hour forms put U+202F NARROW NO-BREAK SPACE
// between the minutes and "AM"/"PM" ("3:05\u202FPM"); the 24-hour hour has two digits ("09:05").
//
// Time zones (offsets from UTC):
//   UTC                   +0:00 all year
//   Asia/Tokyo            +9:00 all year
//   Europe/London         +0:00, +1:00 in summer   } European rule: summer time from the last
//   Europe/Berlin         +1:00, +2:00 in summer   } Sunday of March to the last Sunday of
//                                                    October, switching at 01:00 UTC
//   America/Toronto       -5:00, -4:00 in summer   } North American rule: from the second Sunday
//   America/Los_Angeles   -8:00, -7:00 in summer   } of March 02:00 local standard time to the
//                                                    first Sunday of November 02:00 local summer time
// Any other zone name is unknown (hourMinuteParts gives nothing). The device's own zone is
// setTimeZone() (default "Europe/Berlin"); with no zone, local formatting uses UTC.
//
// Region names: English names for a fixed set of common ISO 3166-1 codes (regionNames()).
// Collation: letters compare without regard to case or the Latin-1 accents, then lower case
// before upper case, then by code point. Upper-casing covers ASCII, Latin-1 (ß -> SS), Greek and
// Cyrillic. Dates parse in the ISO 8601 forms Date.parse accepts (date-only forms are UTC, date
// and time without an offset is local time).
#pragma once

#include <optional>
#include <string>

#include "interface/platform/intl.h"

namespace lanternby {

class FakeIntl final : public Intl {
 public:
  std::optional<std::string> resolvedTimeZone() override { return m_zone; }
  std::optional<std::vector<TimePart>> hourMinuteParts(std::string_view zone, double epochMs) override;
  std::optional<std::string> regionName(std::string_view upperCaseCode) override;
  int compare(std::string_view a, std::string_view b) override;
  std::string formatDate(double epochMs, DateStyle style) override;
  std::optional<double> parseDate(std::string_view text) override;
  std::string toLocaleUpperCase(std::string_view text) override;

  // --- test controls ---
  void setTimeZone(std::optional<std::string> zone) { m_zone = std::move(zone); }
  void setLocale(std::string_view locale) { m_hour12 = locale != "en-GB"; }  // "en-US" or "en-GB"
  bool hour12() const { return m_hour12; }

  // Offset of the zone from UTC at the instant, in minutes; nothing for an unknown zone.
  static std::optional<int> offsetMinutes(std::string_view zone, double epochMs);
  static const std::vector<std::pair<std::string_view, std::string_view>>& regionNames();

 private:
  int localOffsetMinutes(double epochMs) const;

  std::optional<std::string> m_zone = "Europe/Berlin";
  bool m_hour12 = true;
};

}  // namespace lanternby
