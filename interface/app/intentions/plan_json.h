// Plans as they are stored: read back leniently (entries that lack an id or a text are dropped,
// texts are taken as stored) and written in full.
#pragma once

#include <optional>

#include "interface/core/vocabulary/json.h"
#include "plan.h"

namespace lanternby::intentions {

// An object whose kind is work or study and whose items are a list; of the first 8 items those
// with a text id and text; of their steps (when a list) the first 8 with a text id and text.
// `done` is true only when it is exactly true.
std::optional<Plan> readPlan(const Json& value);
Json planToJson(const Plan& plan);

}  // namespace lanternby::intentions
