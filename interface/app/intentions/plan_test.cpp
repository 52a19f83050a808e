/*
 * Tests the plan rules in three groups: cleaning of text, the operations that return a new plan,
 * and the snapshot that picks the current thing. Most cases start from createPlan with a counting
 * id source, so later lines can address items and steps by ids such as "id-3". Several operations
 * are applied to the same starting plan, which works only because none of them alters its input.
 */
#include "plan.h"

#include <gtest/gtest.h>

#include <set>

namespace lanternby::intentions {
namespace {

// Copies of the returned function share one count, so ids stay distinct even when an operation
// copies it.
NewId counter() {
  auto next = std::make_shared<int>(0);
  return [next] { return "id-" + std::to_string(++*next); };
}

// Flattens a plan into one list, with steps indented by two spaces, so that one comparison covers
// the texts, their order and which item a step belongs to.
std::vector<std::string> texts(const Plan& plan) {
  std::vector<std::string> out;
  for (const PlanItem& item : plan.items) {
    out.push_back(item.text);
    for (const PlanStep& step : item.steps) out.push_back("  " + step.text);
  }
  return out;
}

TEST(PlanText, CleaningCollapsesTrimsAndCutsButKeepsLinks) {
  EXPECT_EQ(cleanIntentionText("  read \t the\n\nnotes  "), "read the notes");
  EXPECT_EQ(cleanIntentionText("see https://example.com/a"), "see https://example.com/a");
  std::string long_(80, 'x');
  EXPECT_EQ(cleanIntentionText(long_), std::string(72, 'x'));
  std::string accents;
  // Each of these letters takes two bytes in UTF-8, so a cut by bytes would leave 36 of them
  // instead of 72.
  for (int i = 0; i < 80; ++i) accents += "é";
  EXPECT_EQ(cleanIntentionText(accents).size(), 72u * 2) << "72 code points, not bytes";
}

TEST(PlanOperations, CreateKeepsEightCleanedItemsWithoutTheTypedVerb) {
  Outline outline;
  outline.items.push_back({"working on my thesis", {" outline ", "", "intro"}});
  // Taking off the verb once would leave "working on" as a text; the item is dropped only if
  // stripping goes on until nothing is left.
  outline.items.push_back({"working on working on", {"lost with its item"}});
  outline.items.push_back({"   ", {}});
  for (int i = 0; i < 10; ++i) outline.items.push_back({"item " + std::to_string(i), {}});
  // Pads the three steps to twelve. The first eight are the three typed ones and five times
  // "step"; without the empty one, seven remain.
  outline.items[0].steps.resize(12, "step");
  Plan plan = createPlan(ActivityKind::Work, outline, counter());
  // The first eight entries are the thesis, the two that end up empty, and "item 0" to "item 4".
  // The limit applies before the dropping, so "item 5" does not move up.
  ASSERT_EQ(plan.items.size(), 6u) << "of the first 8, the two left empty are dropped";
  EXPECT_EQ(plan.items[0].text, "my thesis");
  EXPECT_EQ(plan.items[0].steps.size(), 7u) << "of the first 8 steps, the empty one is dropped";
  EXPECT_EQ(plan.items[0].steps[0].text, "outline");
  EXPECT_EQ(plan.items[1].text, "item 0");
  EXPECT_EQ(plan.items[5].text, "item 4") << "the ninth and later are not taken";
  std::set<std::string> ids;
  for (const PlanItem& item : plan.items) {
    EXPECT_FALSE(item.done);
    ids.insert(item.id);
    for (const PlanStep& step : item.steps) {
      EXPECT_FALSE(step.done);
      ids.insert(step.id);
    }
  }
  // Six items and seven steps make thirteen ids.
  EXPECT_EQ(ids.size(), 13u) << "every item and step has its own id";

  Plan study = createPlan(ActivityKind::Study, {{{"working on maths", {}}}}, counter());
  EXPECT_EQ(study.items[0].text, "working on maths") << "only work strips its verb";
}

TEST(PlanOperations, ToggleAddRenameRemove) {
  Plan plan = createPlan(ActivityKind::Work, {{{"slides", {"draft", "polish"}}, {"email", {}}}}, counter());
  // id-1 slides, id-2 draft, id-3 polish, id-4 email
  Plan done = togglePlan(plan, "id-1", true);
  EXPECT_TRUE(done.items[0].done);
  EXPECT_TRUE(done.items[0].steps[0].done && done.items[0].steps[1].done) << "an item takes its steps along";
  EXPECT_FALSE(plan.items[0].done) << "the input is unchanged";

  // Only the steps are toggled. The snapshot goes by the steps of an item that has some, not by
  // the item's own flag, so it moves on to "email".
  Plan lastStep = togglePlan(togglePlan(plan, "id-2", true), "id-3", true);
  EXPECT_FALSE(lastStep.items[0].done) << "a step leaves its item as it was";
  EXPECT_EQ(snapshotOf(lastStep).current, "email") << "but the item yields nothing more";

  // This counter starts over, so the first step added gets "id-1", the same as its parent. The
  // checks below use the returned id and the position.
  NewId ids = counter();
  Added step = addToPlan(done, "  review  ", std::string_view("id-1"), ids);
  ASSERT_EQ(step.id, "id-1");
  EXPECT_EQ(step.plan.items[0].steps.back().text, "review");
  EXPECT_FALSE(step.plan.items[0].done) << "a new step reopens its item";
  EXPECT_FALSE(addToPlan(plan, "working on", std::nullopt, ids).id) << "only the verb: nothing to add";
  EXPECT_FALSE(addToPlan(plan, " \n ", std::nullopt, ids).id);
  EXPECT_FALSE(addToPlan(plan, "x", std::string_view("nope"), ids).id);
  Added item = addToPlan(plan, "working on the budget", std::nullopt, ids);
  EXPECT_EQ(item.plan.items.back().text, "the budget");

  Plan full = plan;
  // The loop ends only because each call adds an item: the plan starts with two and takes six
  // more.
  for (int i = 0; full.items.size() < kMaxItems; ++i) full = addToPlan(full, "more " + std::to_string(i), {}, ids).plan;
  EXPECT_FALSE(addToPlan(full, "ninth", std::nullopt, ids).id);
  Plan steps = plan;
  while (steps.items[0].steps.size() < kMaxSteps) steps = addToPlan(steps, "s", std::string_view("id-1"), ids).plan;
  EXPECT_FALSE(addToPlan(steps, "ninth step", std::string_view("id-1"), ids).id);

  Plan renamed = renameInPlan(plan, "id-1", "work on the slides");
  EXPECT_EQ(renamed.items[0].text, "the slides");
  EXPECT_EQ(renameInPlan(plan, "id-1", "working on").items[0].text, "working on")
      << "stripping would leave nothing: the cleaned text stays";
  EXPECT_EQ(renameInPlan(plan, "id-2", "work on it").items[0].steps[0].text, "work on it") << "steps are not stripped";
  // Comparing whole plans also shows that ids, done flags and order are untouched.
  EXPECT_EQ(renameInPlan(plan, "id-2", "draft"), plan);
  EXPECT_EQ(renameInPlan(plan, "id-2", "  "), plan);

  EXPECT_EQ(texts(removeFromPlan(plan, "id-3")), (std::vector<std::string>{"slides", "  draft", "email"}));
  // Removing an item takes its steps with it.
  EXPECT_EQ(texts(removeFromPlan(plan, "id-1")), (std::vector<std::string>{"email"}));
  EXPECT_EQ(removeFromPlan(plan, "nope"), plan);
}

TEST(PlanSnapshots, CurrentRemainingAndSummary) {
  EXPECT_EQ(snapshotOf(std::nullopt), PlanSnapshot{});
  PlanSnapshot empty = snapshotOf(Plan{ActivityKind::Work, {}});
  EXPECT_TRUE(empty.state);
  EXPECT_FALSE(empty.summary) << "no items: no summary";
  EXPECT_FALSE(empty.allDone);

  Plan plan = createPlan(ActivityKind::Work, {{{"slides", {"draft", "polish"}}, {"email", {}}}}, counter());
  PlanSnapshot fresh = snapshotOf(plan);
  EXPECT_EQ(fresh.current, "draft");
  // Counts the two steps of "slides" and the stepless "email"; an item with steps is not counted
  // itself.
  EXPECT_EQ(fresh.remaining, 3);
  EXPECT_EQ(fresh.summary, (PlanSummary{"slides", "draft", false}));

  PlanSnapshot stepless = snapshotOf(togglePlan(plan, "id-1", true));
  EXPECT_EQ(stepless.current, "email");
  // An item without steps is both the focus and the detail, so the same text appears twice.
  EXPECT_EQ(stepless.summary, (PlanSummary{"email", "email", false}));
  EXPECT_EQ(stepless.remaining, 1);

  // Both items must be toggled: id-1 covers its two steps, and id-4 is "email".
  PlanSnapshot all = snapshotOf(togglePlan(togglePlan(plan, "id-1", true), "id-4", true));
  EXPECT_TRUE(all.allDone);
  EXPECT_FALSE(all.current);
  EXPECT_EQ(all.summary, (PlanSummary{"", "", true}));
}

}  // namespace
}  // namespace lanternby::intentions
