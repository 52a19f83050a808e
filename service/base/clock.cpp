/*
 * Reads the service time and converts between epoch milliseconds and ISO 8601 text. Both
 * directions go through a whole-day count: formatting splits the milliseconds into days and time
 * of day, and parsing builds the day count from the date and adds the time. The parser also runs
 * its day count back through the inverse conversion to refuse dates that do not exist. Apart from
 * the clock's offset, nothing here keeps state.
 */
#include "service/base/clock.h"

#include <chrono>
#include <cstdio>

namespace lanternby {

// The offset is atomic, so one thread may change it while others read the time.
std::int64_t SystemClock::nowMs() const {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + m_offsetMs.load();
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after H. Hinnant.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January 1970 belongs to year 1969.
  // Each era is 400 years, or 146097 days. For 1970-01-01 the era is 4, yoe 369, doy 306 and doe
  // 135080, so 584388 + 135080 - 719468 gives day 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so negative days are shifted first to make the era round down
  // and keep doe within 0 to 146096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Checks the length before reading, so callers may pass a position past the end. Signs and spaces
// are refused, unlike in the usual number parsers.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string formatIso8601(std::int64_t epochMs) {
  // Rounds toward earlier days so that msOfDay is never negative: -1 gives day -1 and 86399999 ms,
  // which prints as 23:59:59.999 on 1969-12-31.
  std::int64_t days = epochMs >= 0 ? epochMs / 86'400'000 : (epochMs - 86'399'999) / 86'400'000;
  std::int64_t msOfDay = epochMs - days * 86'400'000;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(msOfDay / 3'600'000), static_cast<long long>(msOfDay / 60'000 % 60),
                static_cast<long long>(msOfDay / 1000 % 60), static_cast<long long>(msOfDay % 1000));
  return buffer;
}

std::optional<std::int64_t> parseIso8601(std::string_view s) {
  int year, month, day, hour, minute, second = 0, millis = 0;
  // The size test must come before the direct reads of s[4] to s[13]; digits checks its own
  // bounds.
  if (!digits(s, 0, 4, year) || s.size() < 16 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute))
    return std::nullopt;
  std::size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!digits(s, at + 1, 2, second)) return std::nullopt;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      std::size_t start = ++at;
      // The scale runs 100, 10, 1, 0, so ".5" adds 500 ms and digits after the third are accepted
      // but add nothing.
      int scale = 100;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        millis += (s[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == start) return std::nullopt;
    }
  }
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::int64_t offsetMinutes = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om))
      return std::nullopt;
    // The offset is subtracted at the end: 08:13:20+02:00 gives 120 minutes and becomes 06:13:20
    // UTC.
    offsetMinutes = (oh * 60 + om) * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  if (m != static_cast<unsigned>(month) || d != static_cast<unsigned>(day)) return std::nullopt;  // e.g. 31 April
  return ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60'000 + second * 1000 + millis;
}

}  // namespace lanternby
