/*
 * Formats and parses dates, converts time zones, and compares and upper-cases text using fixed
 * tables and arithmetic. Formatting adds the zone's offset to the UTC instant, splits the sum into
 * calendar fields as if it were UTC, and builds text in the style chosen by m_hour12. Parsing goes
 * the other way, from fields to a day count to milliseconds, subtracting the offset. The text
 * functions decode UTF-8 to code points first and work on those.
 */
#include "fake_intl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lanternby {
namespace {

constexpr double kDayMs = 86400000.0;
constexpr double kHourMs = 3600000.0;
constexpr double kMinuteMs = 60000.0;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day comes last. January and February belong to
  // the year before: 2024-02-29 is computed in 2023.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. March 1 gives 0 and April 1 gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the sum is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The inverse of daysFromCivil. Day 0 gives era 4, day 135080 of the era, year 369 of the era and
// day 306 of the March-based year, which comes out as 1970-01-01.
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February move back to the following calendar year, undoing the shift in
  // daysFromCivil.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

int weekdayOf(std::int64_t days) {  // 0 = Sunday
  // Day 0 was a Thursday, hence the 4. Adding 7 keeps the remainder of negative days from going
  // below zero: day -1 gives 10 % 7 = 3, Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::int64_t lastSunday(std::int64_t y, unsigned m) {
  std::int64_t last = daysFromCivil(y, m, daysInMonth(y, m));
  // October 31, 2024 is a Thursday (4), so the result is October 27. A month that ends on a Sunday
  // gives its last day.
  return last - weekdayOf(last);
}

std::int64_t nthSunday(std::int64_t y, unsigned m, int n) {
  std::int64_t first = daysFromCivil(y, m, 1);
  // The outer % 7 keeps a month that starts on a Sunday from skipping it. March 1, 2024 is a
  // Friday, so the first Sunday is 2 days later and the second is March 10.
  return first + (7 - weekdayOf(first)) % 7 + 7 * (n - 1);
}

enum class SummerRule { None, European, NorthAmerican };
struct Zone {
  std::string_view name;
  int standardMinutes;
  SummerRule rule;
};
constexpr Zone kZones[] = {
    {"UTC", 0, SummerRule::None},
    {"Asia/Tokyo", 9 * 60, SummerRule::None},
    {"Europe/London", 0, SummerRule::European},
    {"Europe/Berlin", 60, SummerRule::European},
    {"America/Toronto", -5 * 60, SummerRule::NorthAmerican},
    {"America/Los_Angeles", -8 * 60, SummerRule::NorthAmerican},
};

bool inSummer(const Zone& zone, double epochMs) {
  // The UTC year is enough, since both switches are months away from the turn of the year.
  std::int64_t year = civilFromDays(static_cast<std::int64_t>(std::floor(epochMs / kDayMs))).year;
  double start = 0, end = 0;
  switch (zone.rule) {
    case SummerRule::None:
      return false;
    case SummerRule::European:
      // The switch is one instant for all European zones, so the zone's own offset plays no part.
      start = lastSunday(year, 3) * kDayMs + kHourMs;
      end = lastSunday(year, 10) * kDayMs + kHourMs;
      break;
    case SummerRule::NorthAmerican:
      // Local 02:00 becomes UTC by subtracting the offset in force before the switch. For Toronto
      // the start is 07:00 UTC, from -5:00, and the end is 06:00 UTC, from -4:00.
      start = nthSunday(year, 3, 2) * kDayMs + 2 * kHourMs - zone.standardMinutes * kMinuteMs;
      end = nthSunday(year, 11, 1) * kDayMs + 2 * kHourMs - (zone.standardMinutes + 60) * kMinuteMs;
      break;
  }
  // The start belongs to summer time and the end does not.
  return epochMs >= start && epochMs < end;
}

struct LocalTime {
  Civil date;
  int weekday, hour, minute;
};

// Expects milliseconds with the zone offset already added. Seconds are dropped, not rounded.
LocalTime split(double localMs) {
  // Rounding down keeps times before 1970 on the right day: -1 ms is day -1 at 23:59.
  std::int64_t days = static_cast<std::int64_t>(std::floor(localMs / kDayMs));
  double inDay = localMs - days * kDayMs;
  int minutes = static_cast<int>(std::floor(inDay / kMinuteMs));
  return {civilFromDays(days), weekdayOf(days), minutes / 60, minutes % 60};
}

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr char kNarrowNoBreakSpace[] = "\u202F";

std::string two(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

std::vector<TimePart> timeParts(const LocalTime& t, bool hour12) {
  if (!hour12) return {{"hour", two(t.hour)}, {"literal", ":"}, {"minute", two(t.minute)}};
  // Hours 0 and 12 both show as 12, and 15 shows as 3.
  int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return {{"hour", std::to_string(hour)},
          {"literal", ":"},
          {"minute", two(t.minute)},
          {"literal", kNarrowNoBreakSpace},
          {"dayPeriod", t.hour < 12 ? "AM" : "PM"}};
}

std::string joined(const std::vector<TimePart>& parts) {
  std::string text;
  for (const auto& part : parts) text += part.value;
  return text;
}

// --- UTF-8 ---
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start a
    // sequence.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte or a sequence cut off by the end becomes U+FFFD. Only one byte is skipped,
    // so decoding resumes at the next one.
    if (length == 0 || i + length > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Strips the length bits from the lead byte. For the bytes C3 A9 this leaves 3, and the next
    // line makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Writes the shortest UTF-8 form. U+202F takes three bytes: E2 80 AF.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The primary collation key of one character: lower case, Latin-1 accents removed.
std::u32string primary(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return {static_cast<char32_t>(cp + 32)};
  if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7) {
    // One base letter for each code point from 0xC0 to 0xFF. Some letters are markers for the
    // expansions below, such as 'A' for "ae"; 'x' and '/' fill the places of the multiplication
    // and division signs, which the condition above excludes.
    static constexpr char kBase[] = "aaaaaaAceeeeiiiiDnoooooxouuuuyTsaaaaaaAceeeeiiiidnooooo/ouuuuyty";
    char base = kBase[cp - 0xC0];
    if (base == 'A') return U"ae";
    if (base == 's') return U"ss";
    if (base == 'D') return U"d";
    if (base == 'T') return U"th";
    if (base == 't') return U"th";
    return {static_cast<char32_t>(base)};
  }
  return {cp};
}

bool isLower(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 0xDF && cp <= 0xFF && cp != 0xF7); }

char32_t upperOf(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  if (cp == 0xFF) return 0x178;
  // Clearing the low bit turns U+0101 into U+0100 and leaves U+0100 alone. In the ranges on the
  // next line the pairs start on odd numbers, so U+017E becomes U+017D.
  if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp & ~1u;
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp % 2 == 0) ? cp - 1 : cp;
  // Final sigma shares its capital with ordinary sigma. It must come before the general Greek
  // range below, which would give 0x3A2.
  if (cp == 0x3C2) return 0x3A3;
  if (cp == 0x3AC) return 0x386;
  if (cp >= 0x3AD && cp <= 0x3AF) return cp - 0x25;
  if (cp == 0x3CC) return 0x38C;
  if (cp == 0x3CD || cp == 0x3CE) return cp - 0x3F;
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

// --- ISO 8601 parsing ---
class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}
  bool done() const { return m_at == m_text.size(); }
  bool eat(char c) {
    // Moves on only when the character matches, so callers can try optional separators.
    if (m_at < m_text.size() && m_text[m_at] == c) return ++m_at, true;
    return false;
  }
  // The '\0' at the end is neither a digit nor a sign, so callers need no separate end check.
  char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  // Reads exactly count digits, or fails without moving.
  std::optional<int> digits(int count) {
    if (m_at + count > m_text.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = m_text[m_at + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    m_at += count;
    return value;
  }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace

std::optional<int> FakeIntl::offsetMinutes(std::string_view zone, double epochMs) {
  for (const Zone& entry : kZones)
    if (entry.name == zone) return entry.standardMinutes + (inSummer(entry, epochMs) ? 60 : 0);
  return std::nullopt;
}

int FakeIntl::localOffsetMinutes(double epochMs) const {
  // No zone and an unknown zone both count as UTC.
  return m_zone ? offsetMinutes(*m_zone, epochMs).value_or(0) : 0;
}

std::optional<std::vector<TimePart>> FakeIntl::hourMinuteParts(std::string_view zone, double epochMs) {
  auto offset = offsetMinutes(zone, epochMs);
  if (!offset || !std::isfinite(epochMs)) return std::nullopt;
  return timeParts(split(epochMs + *offset * kMinuteMs), m_hour12);
}

std::string FakeIntl::formatDate(double epochMs, DateStyle style) {
  // Must come before split(), which converts the value to an integer.
  if (!std::isfinite(epochMs)) return "Invalid Date";
  LocalTime t = split(epochMs + localOffsetMinutes(epochMs) * kMinuteMs);
  std::string day = std::to_string(t.date.day);
  std::string year = std::to_string(t.date.year);
  std::string month(kMonths[t.date.month - 1]);
  std::string shortMonth = month.substr(0, 3);
  std::string weekday(kWeekdays[t.weekday]);
  std::string shortWeekday = weekday.substr(0, 3);
  std::string time = joined(timeParts(t, m_hour12));
  // The one locale flag decides both the clock and the order of day and month.
  bool us = m_hour12;
  switch (style) {
    case DateStyle::LocalDateTime:
      return us ? shortMonth + " " + day + ", " + year + ", " + time
                : day + " " + shortMonth + " " + year + ", " + time;
    case DateStyle::MonthYearLong:
      return month + " " + year;
    case DateStyle::MonthDayShort:
      return us ? shortMonth + " " + day : day + " " + shortMonth;
    case DateStyle::WeekdayMonthDayShort:
      return us ? shortWeekday + ", " + shortMonth + " " + day : shortWeekday + " " + day + " " + shortMonth;
    case DateStyle::WeekdayFullDate:
      return us ? weekday + ", " + month + " " + day + ", " + year : weekday + " " + day + " " + month + " " + year;
    case DateStyle::HourMinute:
      return time;
  }
  return {};
}

std::optional<double> FakeIntl::parseDate(std::string_view text) {
  Reader in(text);
  auto year = in.digits(4);
  if (!year) return std::nullopt;
  // Parts left out default to the first, so "2024" means 2024-01-01.
  int month = 1, day = 1;
  if (in.eat('-')) {
    auto m = in.digits(2);
    if (!m || *m < 1 || *m > 12) return std::nullopt;
    month = *m;
    if (in.eat('-')) {
      auto d = in.digits(2);
      if (!d || *d < 1 || *d > 31) return std::nullopt;
      day = *d;
    }
  }
  double dateMs = static_cast<double>(daysFromCivil(*year, month, day)) * kDayMs;
  if (in.done()) return dateMs;  // date-only forms are UTC
  if (!in.eat('T')) return std::nullopt;
  auto hour = in.digits(2);
  if (!in.eat(':')) return std::nullopt;
  auto minute = in.digits(2);
  // A failed hour read is only caught here. Hour 24 passes for now and is narrowed down below.
  if (!hour || !minute || *hour > 24 || *minute > 59) return std::nullopt;
  int second = 0;
  double fraction = 0;
  if (in.eat(':')) {
    auto s = in.digits(2);
    if (!s || *s > 59) return std::nullopt;
    second = *s;
    if (in.eat('.')) {
      // The first digit is worth 100 ms, so ".5" gives 500. Digits past the third add less than a
      // millisecond and are cut off below.
      double scale = 100;
      bool any = false;
      while (in.peek() >= '0' && in.peek() <= '9') {
        fraction += (in.peek() - '0') * scale;
        scale /= 10;
        in.digits(1);
        any = true;
      }
      if (!any) return std::nullopt;
      fraction = std::floor(fraction);
    }
  }
  // Hour 24 is allowed only as midnight at the end of the day: 2024-01-01T24:00 equals
  // 2024-01-02T00:00.
  if (*hour == 24 && (*minute || second || fraction)) return std::nullopt;
  double wallMs = dateMs + *hour * kHourMs + *minute * kMinuteMs + second * 1000.0 + fraction;
  if (in.done()) {  // no offset: local time
    // The offset depends on the instant, which is not known yet, so it is looked up twice. For
    // Berlin at 2024-03-31T01:30, reading the wall time as UTC gives +2:00 and a guess of 23:30
    // UTC the day before. At that instant the offset is +1:00, so the result is 00:30 UTC.
    double guess = wallMs - localOffsetMinutes(wallMs) * kMinuteMs;
    return wallMs - localOffsetMinutes(guess) * kMinuteMs;
  }
  if (in.eat('Z')) return in.done() ? std::optional<double>(wallMs) : std::nullopt;
  char sign = in.peek();
  if (sign != '+' && sign != '-') return std::nullopt;
  in.eat(sign);
  auto offsetHours = in.digits(2);
  if (!offsetHours || !in.eat(':')) return std::nullopt;
  auto offsetMinutesPart = in.digits(2);
  if (!offsetMinutesPart || !in.done()) return std::nullopt;
  double offsetMs = (*offsetHours * 60 + *offsetMinutesPart) * kMinuteMs;
  // A plus sign means local time is ahead of UTC: 12:00+02:00 is 10:00 UTC.
  return sign == '+' ? wallMs - offsetMs : wallMs + offsetMs;
}

std::string FakeIntl::toLocaleUpperCase(std::string_view text) {
  std::string out;
  for (char32_t cp : decode(text)) {
    // Handled here because upperOf() returns a single code point and this letter becomes two.
    if (cp == 0xDF) {
      out += "SS";
      continue;
    }
    encode(upperOf(cp), out);
  }
  return out;
}

int FakeIntl::compare(std::string_view a, std::string_view b) {
  auto left = decode(a), right = decode(b);
  std::u32string leftKey, rightKey;
  for (char32_t cp : left) leftKey += primary(cp);
  for (char32_t cp : right) rightKey += primary(cp);
  // Case and accents matter only when the keys are equal, so "apple" comes before "Zebra".
  if (leftKey != rightKey) return leftKey < rightKey ? -1 : 1;
  // The first differing character breaks the tie: "a" comes before "A" by case, and "e" before "é"
  // by code point.
  for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    if (left[i] == right[i]) continue;
    bool leftLower = isLower(left[i]), rightLower = isLower(right[i]);
    if (leftLower != rightLower) return leftLower ? -1 : 1;
    return left[i] < right[i] ? -1 : 1;
  }
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  return 0;
}

const std::vector<std::pair<std::string_view, std::string_view>>& FakeIntl::regionNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::pair<std::string_view, std::string_view>> kNames = {
      {"AE", "United Arab Emirates"},
      {"AR", "Argentina"},
      {"AT", "Austria"},
      {"AU", "Australia"},
      {"BE", "Belgium"},
      {"BR", "Brazil"},
      {"CA", "Canada"},
      {"CH", "Switzerland"},
      {"CL", "Chile"},
      {"CN", "China"},
      {"CO", "Colombia"},
      {"CZ", "Czechia"},
      {"DE", "Germany"},
      {"DK", "Denmark"},
      {"EG", "Egypt"},
      {"ES", "Spain"},
      {"FI", "Finland"},
      {"FR", "France"},
      {"GB", "United Kingdom"},
      {"GR", "Greece"},
      {"HK", "Hong Kong SAR China"},
      {"HU", "Hungary"},
      {"ID", "Indonesia"},
      {"IE", "Ireland"},
      {"IL", "Israel"},
      {"IN", "India"},
      {"IS", "Iceland"},
      {"IT", "Italy"},
      {"JP", "Japan"},
      {"KE", "Kenya"},
      {"KR", "South Korea"},
      {"MX", "Mexico"},
      {"MY", "Malaysia"},
      {"NG", "Nigeria"},
      {"NL", "Netherlands"},
      {"NO", "Norway"},
      {"NZ", "New Zealand"},
      {"PE", "Peru"},
      {"PH", "Philippines"},
      {"PK", "Pakistan"},
      {"PL", "Poland"},
      {"PT", "Portugal"},
      {"RO", "Romania"},
      {"SE", "Sweden"},
      {"SG", "Singapore"},
      {"TH", "Thailand"},
      {"TR", "Türkiye"},
      {"TW", "Taiwan"},
      {"UA", "Ukraine"},
      {"US", "United States"},
      {"VN", "Vietnam"},
      {"ZA", "South Africa"},
      {"AX", "Åland Islands"},
      {"CI", "Côte d’Ivoire"},
      {"RE", "Réunion"},
  };
  return kNames;
}

std::optional<std::string> FakeIntl::regionName(std::string_view upperCaseCode) {
  // The match is exact, so a lower-case code finds nothing. The search is linear, so the table
  // needs no sorting.
  for (const auto& [code, name] : regionNames())
    if (code == upperCaseCode) return std::string(name);
  return std::nullopt;
}

}  // namespace lanternby
