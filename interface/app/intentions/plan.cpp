/*
 * Works on plans as plain values: createPlan turns a typed outline into a plan, the editing
 * functions return a changed copy and leave their argument alone, and snapshotOf and
 * currentThingOf work out what is still to do. Text is cleaned on its way in, and text that cleans
 * to nothing adds no entry. An item with steps is finished when its steps are; its own `done`
 * counts only while it has none.
 */
#include "plan.h"

#include <algorithm>

#include "common/text.h"

namespace lanternby::intentions {

bool hasPlans(ActivityKind kind) { return kind == ActivityKind::Work || kind == ActivityKind::Study; }

std::string cleanIntentionText(std::string_view text) {
  // The cut comes last, so surplus white space does not use up the limit, and it counts code
  // points, so no character's encoding is split.
  return text::firstCodePoints(text::trim(text::collapseWhiteSpace(text::codePoints(text))), kMaxTextCodePoints);
}

namespace {

// Typed verbs are stripped after cleaning ("working on my thesis" -> "my thesis"). The end of the
// text ends a typed verb as a space does, so an item that is only the verb ("working on") is empty.
std::string cleanItemText(ActivityKind kind, std::string_view text) {
  // The outer cleaning takes the added space off again when no verb was stripped: "slides" becomes
  // "slides " and then "slides".
  return cleanIntentionText(stripActivityPrefix(kind, cleanIntentionText(text) + " "));
}

// The pointer leads into plan.items and is good only until that vector changes.
PlanItem* findItem(Plan& plan, std::string_view id) {
  auto it = std::find_if(plan.items.begin(), plan.items.end(), [id](const PlanItem& item) { return item.id == id; });
  return it == plan.items.end() ? nullptr : &*it;
}

PlanStep* findStep(Plan& plan, std::string_view id) {
  for (PlanItem& item : plan.items)
    for (PlanStep& step : item.steps)
      if (step.id == id) return &step;
  return nullptr;
}

}  // namespace

Plan createPlan(ActivityKind kind, const Outline& outline, const NewId& newId) {
  Plan plan{kind, {}};
  // The limits count typed entries, so a blank line uses up a place although it adds no item.
  for (std::size_t i = 0; i < outline.items.size() && i < kMaxItems; ++i) {
    const OutlineItem& typed = outline.items[i];
    std::string text = cleanItemText(kind, typed.text);
    if (text.empty()) continue;
    PlanItem item{newId(), std::move(text), false, {}};
    for (std::size_t s = 0; s < typed.steps.size() && s < kMaxSteps; ++s) {
      // Steps are cleaned but keep their verbs; only items have them stripped.
      std::string step = cleanIntentionText(typed.steps[s]);
      if (!step.empty()) item.steps.push_back({newId(), std::move(step), false});
    }
    plan.items.push_back(std::move(item));
  }
  return plan;
}

Plan togglePlan(const Plan& plan, std::string_view id, bool done) {
  Plan next = plan;
  if (PlanItem* item = findItem(next, id)) {
    item->done = done;
    // Ticking or unticking an item carries over to its steps. The reverse does not happen: a step
    // leaves the item's flag as it is.
    for (PlanStep& step : item->steps) step.done = done;
  } else if (PlanStep* step = findStep(next, id)) {
    step->done = done;
  }
  return next;
}

Added addToPlan(const Plan& plan, std::string_view text, std::optional<std::string_view> parentId, const NewId& newId) {
  Added result{plan, std::nullopt};
  std::string cleaned = cleanIntentionText(text);
  if (cleaned.empty()) return result;
  if (parentId) {
    PlanItem* item = findItem(result.plan, *parentId);
    if (!item || item->steps.size() >= kMaxSteps) return result;
    // Drawn only after the checks, so an id in the result means that something was added.
    result.id = newId();
    item->steps.push_back({*result.id, std::move(cleaned), false});
    // The new step is unfinished, so a finished item is open again.
    item->done = false;
    return result;
  }
  if (result.plan.items.size() >= kMaxItems) return result;
  std::string stripped = cleanItemText(plan.kind, cleaned);
  if (stripped.empty()) return result;
  result.id = newId();
  result.plan.items.push_back({*result.id, std::move(stripped), false, {}});
  return result;
}

Plan renameInPlan(const Plan& plan, std::string_view id, std::string_view text) {
  Plan next = plan;
  std::string cleaned = cleanIntentionText(text);
  if (cleaned.empty()) return next;
  if (PlanItem* item = findItem(next, id)) {
    std::string stripped = cleanItemText(plan.kind, cleaned);
    // A name that is only the verb, such as "working on", is kept as typed so that the item does
    // not end up blank.
    item->text = stripped.empty() ? cleaned : stripped;
  } else if (PlanStep* step = findStep(next, id)) {
    step->text = cleaned;
  }
  return next;
}

Plan removeFromPlan(const Plan& plan, std::string_view id) {
  Plan next = plan;
  // erase_if returns how many it removed; if the id was an item's, its steps went with it and the
  // search ends.
  if (std::erase_if(next.items, [id](const PlanItem& item) { return item.id == id; })) return next;
  for (PlanItem& item : next.items)
    if (std::erase_if(item.steps, [id](const PlanStep& step) { return step.id == id; })) break;
  return next;
}

PlanSnapshot snapshotOf(const std::optional<Plan>& plan) {
  PlanSnapshot snapshot;
  snapshot.state = plan;
  // Without this exit a plan with no items would have nothing remaining and count as all done.
  if (!plan || plan->items.empty()) return snapshot;
  std::optional<PlanSummary> current;
  for (const PlanItem& item : plan->items) {
    if (item.steps.empty()) {
      if (item.done) continue;
      ++snapshot.remaining;
      if (!current) current = PlanSummary{item.text, item.text, false};
      continue;
    }
    for (const PlanStep& step : item.steps) {
      if (step.done) continue;
      ++snapshot.remaining;
      // Only the first open thing becomes current, but the loop goes on counting. An item with one
      // done and one open step, followed by an open item without steps, gives 2 remaining and the
      // open step as current.
      if (!current) current = PlanSummary{item.text, step.text, false};
    }
  }
  snapshot.allDone = snapshot.remaining == 0;
  if (current) {
    snapshot.current = current->detail;
    snapshot.summary = std::move(current);
  } else {
    snapshot.summary = PlanSummary{{}, {}, true};
  }
  return snapshot;
}

// Walks in the same order and by the same rule as snapshotOf, so the ids belong to the text shown
// as current; change the two together.
std::optional<CurrentThing> currentThingOf(const Plan& plan) {
  for (const PlanItem& item : plan.items) {
    if (item.steps.empty()) {
      if (!item.done) return CurrentThing{item.id, std::nullopt};
      continue;
    }
    for (const PlanStep& step : item.steps)
      if (!step.done) return CurrentThing{item.id, step.id};
  }
  return std::nullopt;
}

}  // namespace lanternby::intentions
