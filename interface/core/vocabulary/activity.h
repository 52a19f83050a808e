// What a person is doing: the five activity kinds with everything shown for them, and the
// stripping and phrasing of details. The record itself, with its reader and writer, is shared
// with the service (common/activity.h).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/activity.h"
#include "json.h"

namespace lanternby {

// In the order every chooser lists them.
inline constexpr std::array<ActivityKind, 5> kActivityKinds = {
    ActivityKind::Work, ActivityKind::Study, ActivityKind::Read, ActivityKind::Write, ActivityKind::Here};

struct ActivityRow {
  ActivityKind kind;
  std::string_view name;                              // "work", as it travels
  std::string_view label;                             // on buttons: "Work", "Just here"
  std::string_view verb;                              // lead word of a phrase: "working"
  std::optional<std::string_view> detailPreposition;  // between verb and detail: "on"
  std::optional<std::string_view> prefix;             // shown before the detail input
  std::optional<std::string_view> ask;                // nothing: the kind takes no detail
  std::optional<std::string_view> example;            // placeholder of the detail input
  std::span<const std::string_view> glyph;            // path data on a 24 by 24 view box
};

const ActivityRow& activityTable(ActivityKind kind);

// Removes a verb the user typed again ("working on my thesis" -> "my thesis"); only kinds with
// a detail preposition are stripped.
std::string stripActivityPrefix(ActivityKind kind, std::string_view text);

struct ActivityPhrase {
  std::string lead;                        // "working on", "reading"
  std::optional<std::string> detail = {};  // "side project"
  bool operator==(const ActivityPhrase&) const = default;
};
ActivityPhrase activityPhrase(ActivityKind kind, std::optional<std::string_view> detail = std::nullopt);

inline Json activityToJson(const Activity& activity) { return activityJson<Json>(activity); }

}  // namespace lanternby
