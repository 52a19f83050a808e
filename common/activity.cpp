/*
 * Translates activity kinds and sources to and from their wire names by exact match, and tells
 * which kinds may carry a focus.
 */
#include "common/activity.h"

namespace lanternby {

namespace {

// Indexed by the enum's value, so the order must match ActivityKind: Read is 2 and gives "read". A
// reordered entry would rename kinds both ways.
constexpr std::string_view kKindNames[] = {"work", "study", "read", "write", "here"};

}  // namespace

std::string_view activityKindName(ActivityKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<ActivityKind> parseActivityKind(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i)
    if (kKindNames[i] == name) return static_cast<ActivityKind>(i);
  return std::nullopt;
}

std::string_view activitySourceName(ActivitySource source) {
  return source == ActivitySource::Auto ? "auto" : "manual";
}

std::optional<ActivitySource> parseActivitySource(std::string_view name) {
  if (name == "manual") return ActivitySource::Manual;
  if (name == "auto") return ActivitySource::Auto;
  return std::nullopt;
}

bool takesFocus(ActivityKind kind) { return kind == ActivityKind::Work || kind == ActivityKind::Study; }

}  // namespace lanternby
