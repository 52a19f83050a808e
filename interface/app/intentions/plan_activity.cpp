/*
 * Turns a plan's snapshot into the activity that others see and into the session's label. Both
 * read only the snapshot, so the choice of the current thing stays with the plan code. A plan
 * change passes through a comparison of summaries first, and an activity is built only when they
 * differ. The label takes the current text straight from the snapshot, so unlike the shared
 * activity it keeps links.
 */
#include "plan_activity.h"

namespace lanternby::intentions {

Activity activityFromPlan(const Activity& activity, const PlanSnapshot& snapshot) {
  Activity derived{activity.kind, activity.source};
  if (!hasPlans(activity.kind)) {
    derived.detail = activity.detail;
    return derived;
  }
  // Without a summary, work and study go out with kind and source alone: the old detail is not
  // carried over.
  if (snapshot.summary) {
    // What travels is cleaned as every detail is (intention texts keep their links).
    derived.focus = cleanDetail(snapshot.summary->focus);
    derived.detail = cleanDetail(snapshot.summary->detail);
    derived.done = snapshot.summary->done;
  }
  return derived;
}

std::optional<Activity> activityAfterPlanChange(const Activity& activity, const PlanSnapshot& before,
                                                const PlanSnapshot& after) {
  // Two missing summaries also compare equal, so a plan that stays without items sends nothing.
  if (before.summary == after.summary) return std::nullopt;
  return activityFromPlan(activity, after);
}

std::string sessionLabel(const Activity& activity, const PlanSnapshot& snapshot, PresenceState presence) {
  if (presence == PresenceState::Pause) return "Taking a pause";
  if (presence == PresenceState::Away) return "Currently away";
  // The kind must match, or a study plan would label a work session. A plan without items falls
  // through to the phrase.
  if (hasPlans(activity.kind) && snapshot.state && snapshot.state->kind == activity.kind) {
    if (snapshot.current) return *snapshot.current;
    if (snapshot.allDone) return "Done for now";
  }
  ActivityPhrase phrase = activityPhrase(
      activity.kind, activity.detail.empty() ? std::nullopt : std::optional<std::string_view>(activity.detail));
  std::string label = phrase.detail ? phrase.lead + " " + *phrase.detail : phrase.lead;
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

}  // namespace lanternby::intentions
