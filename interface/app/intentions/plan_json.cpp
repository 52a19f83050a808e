/*
 * Converts plans to and from their stored JSON. Reading checks the outer shape first and gives no
 * plan at all when that fails; below that level a bad entry costs only itself. Writing uses the
 * same keys that reading looks for, so the two functions must change together.
 */
#include "plan_json.h"

namespace lanternby::intentions {

std::optional<Plan> readPlan(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto kindName = jsonText(value, "kind");
  auto kind = kindName ? parseActivityKind(*kindName) : std::nullopt;
  auto items = value.find("items");
  if (!kind || !hasPlans(*kind) || items == value.end() || !items->is_array()) return std::nullopt;
  Plan plan{*kind, {}};
  // The limit counts stored positions, not accepted entries: of ten entries with the first one
  // broken, the second to the eighth are read, which gives seven items.
  for (std::size_t i = 0; i < items->size() && i < kMaxItems; ++i) {
    const Json& entry = (*items)[i];
    if (!entry.is_object()) continue;
    auto id = jsonText(entry, "id");
    auto text = jsonText(entry, "text");
    if (!id || !text) continue;
    PlanItem item{std::move(*id), std::move(*text), jsonIsTrue(entry, "done"), {}};
    auto steps = entry.find("steps");
    // Missing steps, or steps that are not a list, leave the item in place without steps.
    if (steps != entry.end() && steps->is_array()) {
      for (std::size_t s = 0; s < steps->size() && s < kMaxSteps; ++s) {
        const Json& step = (*steps)[s];
        if (!step.is_object()) continue;
        auto stepId = jsonText(step, "id");
        auto stepText = jsonText(step, "text");
        if (stepId && stepText)
          item.steps.push_back({std::move(*stepId), std::move(*stepText), jsonIsTrue(step, "done")});
      }
    }
    plan.items.push_back(std::move(item));
  }
  return plan;
}

Json planToJson(const Plan& plan) {
  Json items = Json::array();
  for (const PlanItem& item : plan.items) {
    Json steps = Json::array();
    for (const PlanStep& step : item.steps)
      steps.push_back({{"id", step.id}, {"text", step.text}, {"done", step.done}});
    items.push_back({{"id", item.id}, {"text", item.text}, {"done", item.done}, {"steps", std::move(steps)}});
  }
  return {{"kind", activityKindName(plan.kind)}, {"items", std::move(items)}};
}

}  // namespace lanternby::intentions
