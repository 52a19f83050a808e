/*
 * Turns millisecond times into short English phrases and a region code into a name. Each phrase
 * rounds in its own way: time seated rounds down, a cooldown rounds up and an age rounds to the
 * nearest unit. Times in the future count as zero.
 */
#include "social_text.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"

namespace lanternby::social {

std::string sittingLabel(double since, double now) {
  // Checked first, because casting a NaN or infinite value to an integer is undefined.
  if (!std::isfinite(since) || !std::isfinite(now)) return "Just arrived";
  long long minutes = std::max(0LL, static_cast<long long>(std::floor((now - since) / 60000)));
  if (minutes < 1) return "Just arrived";
  if (minutes < 60) return "Here for " + std::to_string(minutes) + " min";
  long long hours = minutes / 60, rest = minutes % 60;
  std::string label = "Here for " + std::to_string(hours) + " hr";
  if (rest != 0) label += " " + std::to_string(rest) + " min";
  return label;
}

std::string readyInText(double milliseconds) {
  // Rounding comes before the split into minutes, so 59,001 ms becomes 60 seconds and reads "1m",
  // not "60s".
  double ceiling = std::isfinite(milliseconds) ? std::ceil(milliseconds / 1000) : 1;
  long long seconds = std::max(1LL, static_cast<long long>(ceiling));
  if (seconds < 60) return std::to_string(seconds) + "s";
  long long minutes = seconds / 60, rest = seconds % 60;
  if (rest == 0) return std::to_string(minutes) + "m";
  return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
}

std::string timeAgo(double at, double now) {
  long long minutes = std::max(0LL, static_cast<long long>(std::llround((now - at) / 60000)));
  if (minutes < 1) return "just now";
  if (minutes == 1) return "a minute ago";
  // From 55 minutes on, hours take over: 89 minutes round to one hour and 90 to two.
  if (minutes < 55) return std::to_string(minutes) + " minutes ago";
  long long hours = std::llround(static_cast<double>(minutes) / 60);
  if (hours <= 1) return "an hour ago";
  return std::to_string(hours) + " hours ago";
}

std::string countryName(Intl& intl, std::string_view code) {
  std::string upper;
  // Changes ASCII letters only, whatever the locale.
  for (char c : code) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (std::optional<std::string> name = intl.regionName(upper); name && !name->empty()) return *name;
  return upper;
}

}  // namespace lanternby::social
