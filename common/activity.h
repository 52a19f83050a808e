// What a person is doing, as the presence channel carries it: one reader and one writer for the
// interface and the service alike, over either JSON type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/detail.h"
#include "common/json_reading.h"

namespace lanternby {

// In the order every chooser lists them.
enum class ActivityKind { Work, Study, Read, Write, Here };
enum class ActivitySource { Manual, Auto };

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

std::string_view activityKindName(ActivityKind kind);  // "work", as it travels
std::optional<ActivityKind> parseActivityKind(std::string_view name);
std::string_view activitySourceName(ActivitySource source);
std::optional<ActivitySource> parseActivitySource(std::string_view name);
// Work and study carry a focus and a done mark.
bool takesFocus(ActivityKind kind);

// Not an object, an unknown kind or source (exact texts): nothing. Detail and focus are cleaned
// (cleanDetail); focus and done survive only for work and study; other members are dropped.
template <class J>
std::optional<Activity> parseActivity(const J& value) {
  namespace jr = json_reading;
  if (!value.is_object()) return std::nullopt;
  const std::string* kindName = jr::textOf(jr::member(value, "kind"));
  const std::string* sourceName = jr::textOf(jr::member(value, "source"));
  std::optional<ActivityKind> kind = kindName ? parseActivityKind(*kindName) : std::nullopt;
  std::optional<ActivitySource> source = sourceName ? parseActivitySource(*sourceName) : std::nullopt;
  if (!kind || !source) return std::nullopt;

  Activity activity{*kind, *source};
  if (const std::string* detail = jr::textOf(jr::member(value, "detail"))) activity.detail = cleanDetail(*detail);
  if (takesFocus(*kind)) {
    if (const std::string* focus = jr::textOf(jr::member(value, "focus"))) activity.focus = cleanDetail(*focus);
    activity.done = jr::booleanOf(jr::member(value, "done")).value_or(false);
  }
  return activity;
}

template <class J>
J activityJson(const Activity& activity) {
  J value = J::object();
  value["kind"] = std::string(activityKindName(activity.kind));
  value["source"] = std::string(activitySourceName(activity.source));
  if (!activity.detail.empty()) value["detail"] = activity.detail;
  if (takesFocus(activity.kind) && !activity.focus.empty()) value["focus"] = activity.focus;
  if (takesFocus(activity.kind) && activity.done) value["done"] = true;
  return value;
}

}  // namespace lanternby
