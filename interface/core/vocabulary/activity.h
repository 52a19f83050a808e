// What a person is doing: the five activity kinds with everything shown for them, the activity
// record that travels in presence messages, and the cleaning, stripping and phrasing of details.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/detail.h"
#include "json.h"

namespace lanternby {

// In the order every chooser lists them.
enum class ActivityKind { Work, Study, Read, Write, Here };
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
std::string_view activityKindName(ActivityKind kind);
std::optional<ActivityKind> parseActivityKind(std::string_view name);

enum class ActivitySource { Manual, Auto };
std::string_view activitySourceName(ActivitySource source);

// An empty detail or focus is absent; `done` is absent unless true. Only work and study carry
// focus and done.
struct Activity {
  ActivityKind kind = ActivityKind::Here;
  ActivitySource source = ActivitySource::Manual;
  std::string detail = {};
  std::string focus = {};
  bool done = false;
  bool operator==(const Activity&) const = default;
};

// Removes a verb the user typed again ("working on my thesis" -> "my thesis"); only kinds with
// a detail preposition are stripped.
std::string stripActivityPrefix(ActivityKind kind, std::string_view text);

struct ActivityPhrase {
  std::string lead;                        // "working on", "reading"
  std::optional<std::string> detail = {};  // "side project"
  bool operator==(const ActivityPhrase&) const = default;
};
ActivityPhrase activityPhrase(ActivityKind kind, std::optional<std::string_view> detail = std::nullopt);

// Validates a received or stored activity; nothing when the value is not one.
std::optional<Activity> parseActivity(const Json& value);
Json activityToJson(const Activity& activity);

}  // namespace lanternby
