/*
 * Checks what a plan makes of the shared activity and of the session's label. The plans come from
 * the real plan operations and pass through snapshotOf, so a change in either shows up here as
 * well. The tests name items and steps by predictable ids, which the counter hands out in the
 * order of creation: an item first, then its steps.
 */
#include "plan_activity.h"

#include <gtest/gtest.h>

namespace lanternby::intentions {
namespace {

// The count sits behind a shared pointer because a std::function may be copied: all copies then
// advance one count and no id repeats. The first id is "id-1".
NewId counter() {
  auto next = std::make_shared<int>(0);
  return [next] { return "id-" + std::to_string(++*next); };
}

Activity activity(ActivityKind kind, std::string detail = {}) {
  Activity a;
  a.kind = kind;
  a.detail = std::move(detail);
  return a;
}

TEST(PlanActivity, TheCurrentStepIsWhatEveryoneSees) {
  // The thesis is id-1 and its step id-2. The plan keeps the link in the step's text; it is
  // cleaned away only when the activity is derived.
  Plan plan = createPlan(ActivityKind::Work, {{{"thesis", {"read https://papers.example/x now"}}}}, counter());
  Activity working = activityFromPlan(activity(ActivityKind::Work, "old"), snapshotOf(plan));
  EXPECT_EQ(working.focus, "thesis");
  EXPECT_EQ(working.detail, "read now") << "what travels is cleaned like every detail";
  EXPECT_FALSE(working.done);

  // Toggling the item takes its only step along, so nothing is current and the summary holds empty
  // texts with done set.
  Activity finished = activityFromPlan(working, snapshotOf(togglePlan(plan, "id-1", true)));
  EXPECT_TRUE(finished.done);
  EXPECT_EQ(finished.detail, "");
  // The input already carries a focus and a detail from the plan; equality with a bare activity
  // proves that neither survives.
  EXPECT_EQ(activityFromPlan(working, snapshotOf(Plan{ActivityKind::Work, {}})), activity(ActivityKind::Work))
      << "no items: kind and source only";

  Activity reading = activityFromPlan(activity(ActivityKind::Read, "Dune"), snapshotOf(plan));
  EXPECT_EQ(reading, activity(ActivityKind::Read, "Dune")) << "read keeps its own detail, whatever the plan";
}

TEST(PlanActivity, OnlyAChangedSummaryChangesTheActivity) {
  Plan plan = createPlan(ActivityKind::Work, {{{"thesis", {"intro", "method"}}}}, counter());
  PlanSnapshot before = snapshotOf(plan);
  // The current step is "intro" (id-2), so renaming "method" (id-3) leaves the summary as it was.
  EXPECT_FALSE(
      activityAfterPlanChange(activity(ActivityKind::Work), before, snapshotOf(renameInPlan(plan, "id-3", "results"))))
      << "a later step renamed: the current thing is the same";
  auto next = activityAfterPlanChange(activity(ActivityKind::Work), before, snapshotOf(togglePlan(plan, "id-2", true)));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->detail, "method");
}

TEST(PlanActivity, SessionLabels) {
  Plan plan = createPlan(ActivityKind::Work, {{{"thesis", {"intro"}}}}, counter());
  PlanSnapshot current = snapshotOf(plan);
  PlanSnapshot allDone = snapshotOf(togglePlan(plan, "id-1", true));
  PlanSnapshot study = snapshotOf(createPlan(ActivityKind::Study, {{{"maths", {}}}}, counter()));
  struct Case {
    Activity activity;
    PlanSnapshot snapshot;
    PresenceState presence;
    const char* label;
  };
  // The study row pairs a work activity with a plan of the other kind, so the label must come from
  // the activity's detail.
  const Case cases[] = {
      {activity(ActivityKind::Work), current, PresenceState::Here, "intro"},
      {activity(ActivityKind::Work), allDone, PresenceState::Here, "Done for now"},
      {activity(ActivityKind::Work, "side project"), study, PresenceState::Here, "Working on side project"},
      {activity(ActivityKind::Work), snapshotOf(Plan{ActivityKind::Work, {}}), PresenceState::Here, "Working"},
      {activity(ActivityKind::Read, "Dune"), {}, PresenceState::Here, "Reading Dune"},
      {activity(ActivityKind::Here), {}, PresenceState::Here, "Just here"},
      {activity(ActivityKind::Work), current, PresenceState::Pause, "Taking a pause"},
      {activity(ActivityKind::Read, "Dune"), {}, PresenceState::Away, "Currently away"},
  };
  for (const Case& c : cases) EXPECT_EQ(sessionLabel(c.activity, c.snapshot, c.presence), c.label) << c.label;
}

}  // namespace
}  // namespace lanternby::intentions
