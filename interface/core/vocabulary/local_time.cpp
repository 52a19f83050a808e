/*
 * Joins the platform's typed hour and minute parts into one compact text, and falls back to UTC
 * when no zone is known. The clock overload only supplies the current instant to the one that does
 * the joining.
 */
#include "local_time.h"

#include "common/text.h"

namespace lanternby {

namespace {

bool isOnlyWhiteSpace(std::string_view value) { return text::trim(value).empty(); }

// "P.M." -> "pm", "a. m." -> "am".
std::string compactDayPeriod(std::string_view value) {
  std::string out;
  // Walks code points, not bytes, so a multi-byte space is tested as one character. Only A to Z
  // are lowered; other letters pass through unchanged.
  for (char32_t c : text::codePoints(value)) {
    if (c == '.' || text::isWhiteSpace(c)) continue;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    text::appendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::string localTimeZone(Intl& intl) {
  std::optional<std::string> zone = intl.resolvedTimeZone();
  if (!zone || text::trim(*zone).empty()) return "UTC";
  return *zone;
}

std::optional<std::string> formatLocalTime(Intl& intl, std::string_view zone, double epochMs) {
  std::optional<std::vector<TimePart>> parts = intl.hourMinuteParts(zone, epochMs);
  if (!parts) return std::nullopt;
  std::string joined;
  for (const TimePart& part : *parts) {
    if (part.type == "dayPeriod") {
      joined += compactDayPeriod(part.value);
    } else if (part.type == "literal" && isOnlyWhiteSpace(part.value)) {
      // Only blank literals go. The parts "9", " h " and "05" keep their inner spaces and give "9
      // h 05".
      continue;
    } else {
      joined += part.value;
    }
  }
  std::string_view result = text::trim(joined);
  if (result.empty()) return std::nullopt;
  // The view refers to text that ends with this function, so a copy is returned.
  return std::string(result);
}

std::optional<std::string> formatLocalTime(Intl& intl, Clock& clock, std::string_view zone) {
  return formatLocalTime(intl, zone, clock.nowMs());
}

}  // namespace lanternby
