/*
 * Converts between the pill's values and its display texts. Nothing is stored here; the current
 * time is passed in by the caller.
 */
#include "pill_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lanternby {

std::string hereText(std::int64_t count) {
  count = std::max<std::int64_t>(count, 0);
  return count == 1 ? "1 here" : std::to_string(count) + " here";
}

std::int64_t readHereCount(std::string_view text) {
  std::int64_t count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Below this bound count * 10 + 9 still fits, so the next line cannot overflow.
    if (count > (std::numeric_limits<std::int64_t>::max() - 9) / 10) break;  // absurdly long: stop growing
    count = count * 10 + (c - '0');
  }
  return count;
}

std::string ownLineText(std::optional<double> sinceMs, std::optional<ActivityKind> kind, double nowMs) {
  if (!sinceMs || !kind) return "not sitting";
  double elapsed = std::floor((nowMs - *sinceMs) / 60000.0);
  // A start ahead of the local clock gives a negative elapsed value, shown as 0.
  long long minutes = elapsed > 0 ? static_cast<long long>(elapsed) : 0;
  std::string duration;
  if (minutes < 60) {
    duration = std::to_string(minutes) + "m";
  } else {
    // For 65 minutes the rest is 5, padded to "05" after "1h ".
    long long rest = minutes % 60;
    duration = std::to_string(minutes / 60) + "h " + (rest < 10 ? "0" : "") + std::to_string(rest) + "m";
  }
  return std::string(activityTable(*kind).verb) + " · " + duration;
}

}  // namespace lanternby
