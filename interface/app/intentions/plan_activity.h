// What a plan makes of the activity everyone in the room sees, and of the session's own label.
#pragma once

#include <optional>
#include <string>

#include "interface/core/vocabulary/activity.h"
#include "interface/core/vocabulary/presence_state.h"
#include "plan.h"

namespace lanternby::intentions {

// read, write, here: kind, source and the activity's own detail. work, study: kind and source,
// with focus, detail and done from the snapshot's summary when it has one.
Activity activityFromPlan(const Activity& activity, const PlanSnapshot& snapshot);

// The activity to send when a plan changed: only when the summary differs from before.
std::optional<Activity> activityAfterPlanChange(const Activity& activity, const PlanSnapshot& before,
                                                const PlanSnapshot& after);

// "Taking a pause" and "Currently away" while so; for work and study with a snapshot of that
// kind its current thing to do, or "Done for now" once all is done; otherwise the activity's
// phrase with its first letter in upper case ("Reading Middlemarch").
std::string sessionLabel(const Activity& activity, const PlanSnapshot& snapshot,
                         PresenceState presence = PresenceState::Here);

}  // namespace lanternby::intentions
