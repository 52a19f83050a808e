// The records that travel inside presence frames (activity, presence state, watching). Their
// readers and writers are shared with the client (common/), so the service validates exactly as
// the client does; here they are fixed to the service's ordered JSON.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/activity.h"
#include "common/presence_state.h"
#include "common/watching.h"

namespace lanternby::presence {

// Members keep the order they were written in, so frames read naturally ("t" first).
using Json = nlohmann::ordered_json;

inline Json toJson(const Activity& activity) { return activityJson<Json>(activity); }
inline Json toJson(const Watching& watching) { return watchingJson<Json>(watching); }

// The same activity without what a moderator's reset clears.
Activity withoutDetails(const Activity& activity);

}  // namespace lanternby::presence
