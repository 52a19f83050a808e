// Intention plans: what someone sitting down to work or study says they are here to do, as items
// with optional steps, and the rule that picks the current thing to do. Every operation returns a
// new plan and leaves its input unchanged.
//
//   Plan plan = createPlan(ActivityKind::Work, {{{"working on my thesis", {"outline", "intro"}}}}, ids);
//   plan = togglePlan(plan, plan.items[0].steps[0].id, true);
//   PlanSnapshot now = snapshotOf(plan);  // current: "intro", remaining: 1
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core/vocabulary/activity.h"

namespace lanternby::intentions {

inline constexpr std::size_t kMaxItems = 8;
inline constexpr std::size_t kMaxSteps = 8;
inline constexpr std::size_t kMaxTextCodePoints = 72;

struct PlanStep {
  std::string id;
  std::string text;
  bool done = false;
  bool operator==(const PlanStep&) const = default;
};

struct PlanItem {
  std::string id;
  std::string text;
  bool done = false;
  std::vector<PlanStep> steps;
  bool operator==(const PlanItem&) const = default;
};

// Only work and study have plans.
struct Plan {
  ActivityKind kind = ActivityKind::Work;
  std::vector<PlanItem> items;
  bool operator==(const Plan&) const = default;
};

bool hasPlans(ActivityKind kind);

// What an editor hands over: items with the texts of their steps, as typed.
struct OutlineItem {
  std::string text;
  std::vector<std::string> steps;
};
struct Outline {
  std::vector<OutlineItem> items;
};

// Makes the id of a new item or step.
using NewId = std::function<std::string()>;

// Runs of white space become one space, both ends are trimmed, the first 72 code points remain.
// (Links are kept, unlike an activity's detail.)
std::string cleanIntentionText(std::string_view text);

// The first 8 items, cleaned and stripped of a typed verb ("working on …"), those left empty
// dropped; of each the first 8 steps, cleaned, empty ones dropped; all new and undone.
Plan createPlan(ActivityKind kind, const Outline& outline, const NewId& newId);
// An item takes `done` with all its steps; a step takes it alone.
Plan togglePlan(const Plan& plan, std::string_view id, bool done);
// Under a parent item: a step (when it has fewer than 8), and the item becomes undone. Without
// one: an item (when the plan has fewer than 8), stripped of a typed verb. Nothing changes for
// text that is empty once cleaned; `added` is the new id, or nothing.
struct Added {
  Plan plan;
  std::optional<std::string> id;
};
Added addToPlan(const Plan& plan, std::string_view text, std::optional<std::string_view> parentId, const NewId& newId);
// An item takes the stripped text (or the cleaned text when stripping empties it); a step the
// cleaned text. Text that is empty once cleaned changes nothing.
Plan renameInPlan(const Plan& plan, std::string_view id, std::string_view text);
// Removes the item with that id, or the step with that id from its item.
Plan removeFromPlan(const Plan& plan, std::string_view id);

// What the current thing to do says about the session: its item's text and its own, or that
// everything is done.
struct PlanSummary {
  std::string focus;
  std::string detail;
  bool done = false;
  bool operator==(const PlanSummary&) const = default;
};

// The form in which screens see a plan.
struct PlanSnapshot {
  std::optional<Plan> state;
  std::optional<std::string> current;  // the text of the current thing to do
  int remaining = 0;
  bool allDone = false;
  std::optional<PlanSummary> summary;  // nothing: no plan, or a plan without items
  bool operator==(const PlanSnapshot&) const = default;
};

// Scans the items in order: an item with steps yields its first undone step (and is passed over
// when all are done), an item without steps yields itself while undone.
PlanSnapshot snapshotOf(const std::optional<Plan>& plan);

// Where the current thing to do is: its item, and its step when it is one.
struct CurrentThing {
  std::string itemId;
  std::optional<std::string> stepId;
};
std::optional<CurrentThing> currentThingOf(const Plan& plan);

}  // namespace lanternby::intentions
