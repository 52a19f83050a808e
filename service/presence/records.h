// The records that travel inside presence frames (activity, presence state, watching), parsed
// with the client's own validation rules and written back in the form the client reads.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/watching.h"

namespace lanternby::presence {

// Members keep the order they were written in, so frames read naturally ("t" first).
using Json = nlohmann::ordered_json;

enum class ActivityKind { Work, Study, Read, Write, Here };
enum class ActivitySource { Manual, Auto };

struct Activity {
  ActivityKind kind = ActivityKind::Here;
  ActivitySource source = ActivitySource::Manual;
  std::string detail;  // cleaned; empty = absent
  std::string focus;   // cleaned; only for work and study
  bool done = false;   // only for work and study
  bool operator==(const Activity&) const = default;
};

// Not an object, an unknown kind or source: nothing. Detail and focus are cleaned; focus and
// done survive only for work and study; other members are dropped.
std::optional<Activity> parseActivity(const Json& value);
Json toJson(const Activity& activity);
// The same activity without what a moderator's reset clears.
Activity withoutDetails(const Activity& activity);

enum class PresenceState { Here, Pause, Away };
std::optional<PresenceState> presenceFromText(const Json& value);  // exact "here"/"pause"/"away"
const char* presenceText(PresenceState state);

// A record breaking any rule gives nothing. Numbers given as numeric text are converted.
std::optional<Watching> parseWatching(const Json& value);
Json toJson(const Watching& watching);

}  // namespace lanternby::presence
