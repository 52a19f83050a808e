/*
 * Exercises IntentionsStore over a fake platform: what a later store finds again, which stored
 * records are accepted, what happens without working storage, and who hears about changes. Stores
 * opened through the fixture share one fake storage, so calling open() again stands for a later
 * session of the same account. Expectations look either at the snapshot a store gives or at the
 * raw JSON under its keys.
 */
#include "intentions_store.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::intentions {
namespace {

constexpr char kAccount[] = "0b6c3c5e-0000-4000-8000-000000000001";
constexpr char kPlace[] = "reading-room";

class StoreTest : public ::testing::Test {
 protected:
  // The constructor loads, so anything a test puts in storage or switches on the fake has to come
  // before this call.
  std::unique_ptr<IntentionsStore> open(std::optional<std::string> account = std::string(kAccount)) {
    return std::make_unique<IntentionsStore>(fake.storage, fake.random, account, kPlace);
  }
  // Reads past the store to the record itself; a missing key and unparsable text both give
  // nullopt.
  std::optional<Json> stored(const std::string& key) {
    auto text = fake.storage.get(key);
    return text ? parseJson(*text) : std::nullopt;
  }
  // The stores keep references to its storage and random source. As a fixture member it outlives
  // the stores local to a test body.
  FakePlatform fake;
};

TEST_F(StoreTest, PlansAndDetailsOutliveTheStore) {
  {
    auto store = open();
    // "working on" is stripped from the item, and the unfinished step is the current thing, which
    // gives the summary "the report" and "figures" below.
    store->begin(ActivityKind::Work, {{{"working on the report", {"figures"}}}});
    store->activate(ActivityKind::Read, "  Middlemarch  https://books.example/m ");
    // Study comes last and has no plan yet, so it gets an empty one. The legacy key first held the
    // work plan, kept it while read was active, and is now overwritten with study's.
    store->activate(ActivityKind::Study);
  }
  auto record = stored(storageKey(kAccount, kPlace));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["version"], 2);
  EXPECT_EQ((*record)["activeKind"], "study");
  EXPECT_EQ((*record)["details"]["read"], "Middlemarch") << "remembered as cleanDetail leaves it";
  auto legacy = stored(legacyStorageKey(kAccount, kPlace));
  ASSERT_TRUE(legacy) << "the active plan is also written for older readers";
  EXPECT_EQ((*legacy)["kind"], "study");

  auto again = open();
  EXPECT_EQ(again->activeKind(), ActivityKind::Study);
  EXPECT_TRUE(again->snapshot().state) << "study got an empty plan when activated";
  PlanSnapshot work = again->snapshotFor(ActivityKind::Work);
  ASSERT_TRUE(work.state);
  EXPECT_EQ(work.summary, (PlanSummary{"the report", "figures", false}));
  EXPECT_EQ(again->detail(ActivityKind::Read), "Middlemarch");
  EXPECT_FALSE(again->detail(ActivityKind::Write));

  // Blanks clean to nothing, so the entry is erased and saved; the fresh store in the next line
  // proves that it is gone from storage too.
  again->rememberDetail(ActivityKind::Read, "  ");
  EXPECT_FALSE(open()->detail(ActivityKind::Read)) << "an empty detail removes it";
}

TEST_F(StoreTest, BeginKeepsAStoredPlanWhenTheNewOneIsEmpty) {
  auto store = open();
  store->begin(ActivityKind::Work, {{{"slides", {}}}});
  // No items come out of this outline and a work plan exists, so begin() keeps "slides". Study
  // below has no entry, so there even an empty plan is stored.
  store->begin(ActivityKind::Work, {});
  EXPECT_EQ(store->snapshot().current, "slides");
  store->begin(ActivityKind::Work, {{{"budget", {}}}});
  EXPECT_EQ(store->snapshot().current, "budget") << "one with items replaces it";
  store->begin(ActivityKind::Study, {});
  ASSERT_TRUE(store->snapshot().state) << "none stored: the empty plan is kept";
  EXPECT_TRUE(store->snapshot().state->items.empty());
}

TEST_F(StoreTest, WhatIsReadBack) {
  // `record` and `legacy` are put under the two keys before the store opens; `active` and
  // `workCurrent` are what it must then report, with nullopt for no current work item.
  struct Case {
    const char* name;
    std::optional<std::string> record;
    std::optional<std::string> legacy;
    ActivityKind active;
    std::optional<std::string> workCurrent;
  };
  // Partly malformed on purpose: the first item survives with `done` false and its bad `steps`
  // ignored, so "essay" is current, while the second is dropped for want of an id.
  const std::string plan = R"({"kind":"work","items":[{"id":"a","text":"essay","done":"yes","steps":7},{"text":"x"}]})";
  // In the wrong-slot case the active kind is still taken from the record, though its plan is not.
  // With version 3 nothing in the record counts, not even "read", and the legacy plan makes work
  // active.
  const Case cases[] = {
      {"a current record", R"({"version":2,"activeKind":"work","plans":{"work":)" + plan + "}}", std::nullopt,
       ActivityKind::Work, "essay"},
      {"an unknown active kind reads as here", R"({"version":2,"activeKind":"nap","plans":{"work":)" + plan + "}}",
       std::nullopt, ActivityKind::Here, "essay"},
      {"a plan in the wrong slot is dropped", R"({"version":2,"activeKind":"study","plans":{"study":)" + plan + "}}",
       std::nullopt, ActivityKind::Study, std::nullopt},
      {"another version: the legacy record", R"({"version":3,"activeKind":"read"})", plan, ActivityKind::Work, "essay"},
      {"unreadable: the legacy record", "{not json", plan, ActivityKind::Work, "essay"},
      {"nothing valid at all", "[]", R"({"kind":"read","items":[]})", ActivityKind::Here, std::nullopt},
  };
  for (const Case& c : cases) {
    // Hides the fixture's fake, so that no case sees the records of the one before.
    FakePlatform fake;
    if (c.record) fake.storage.set(storageKey(kAccount, kPlace), *c.record);
    if (c.legacy) fake.storage.set(legacyStorageKey(kAccount, kPlace), *c.legacy);
    IntentionsStore store(fake.storage, fake.random, std::string(kAccount), kPlace);
    EXPECT_EQ(store.activeKind(), c.active) << c.name;
    PlanSnapshot work = store.snapshotFor(ActivityKind::Work);
    EXPECT_EQ(work.current, c.workCurrent) << c.name;
    if (work.state) {
      ASSERT_EQ(work.state->items.size(), 1u) << c.name << ": the item without an id is dropped";
      EXPECT_FALSE(work.state->items[0].done) << c.name << ": done only when exactly true";
    }
  }
}

TEST_F(StoreTest, WithoutStorageThePlanLivesAsLongAsTheStore) {
  fake.storage.setAvailable(false);
  auto store = open();
  store->begin(ActivityKind::Work, {{{"slides", {}}}});
  EXPECT_EQ(store->snapshot().current, "slides");
  // Storage is back, but only to look inside: the first store wrote nothing, so a new one starts
  // without a plan.
  fake.storage.setAvailable(true);
  EXPECT_FALSE(fake.storage.get(storageKey(kAccount, kPlace)));
  EXPECT_FALSE(open()->snapshot().state);

  // Storage stays available here, so the store does try to write; only set() fails, and the plan
  // in memory is unaffected.
  fake.storage.setFailWrites(true);
  auto failing = open();
  failing->begin(ActivityKind::Work, {{{"budget", {}}}});
  EXPECT_EQ(failing->snapshot().current, "budget") << "a failed write loses nothing in hand";
}

TEST_F(StoreTest, EditsApplyToTheActivePlanOnlyAndTellTheListener) {
  auto store = open();
  std::vector<std::string> heard;
  Registration listener = store->onChange([&](const PlanSnapshot& snapshot) {
    // Reduces a snapshot to one word or text: the current thing, "all done", "-" for a plan with
    // neither, or "no plan" without a state.
    heard.push_back(snapshot.state ? snapshot.current.value_or(snapshot.allDone ? "all done" : "-") : "no plan");
  });
  EXPECT_EQ(heard, (std::vector<std::string>{"no plan"})) << "called at once";

  store->begin(ActivityKind::Work, {{{"slides", {}}}});
  // The view points into a temporary snapshot, which lives until the end of this statement and so
  // through the call.
  auto step = store->add("draft", std::string_view(store->snapshot().state->items[0].id));
  ASSERT_TRUE(step);
  // The item's only step is now done, which makes the plan all done although the item's own flag
  // was never set.
  store->toggle(*step, true);
  store->rename(store->snapshot().state->items[0].id, "working on the deck");
  EXPECT_EQ(store->snapshot().summary, (PlanSummary{"", "", true}));
  EXPECT_EQ(store->snapshot().state->items[0].text, "the deck");
  // One entry per call: registering, begin, add, toggle and rename. The rename changes only the
  // text, hence the second "all done".
  EXPECT_EQ(heard, (std::vector<std::string>{"no plan", "slides", "draft", "all done", "all done"}));

  store->activate(ActivityKind::Read, "Dune");
  // Counted after activate(), which itself calls the listener.
  std::size_t before = heard.size();
  EXPECT_FALSE(store->add("more"));
  store->toggle(*step, false);
  store->remove(*step);
  EXPECT_EQ(heard.size(), before) << "read has no plan: nothing changes";
  // Neither the toggle to false nor the removal reached the work plan, which is no longer active.
  EXPECT_TRUE(store->snapshotFor(ActivityKind::Work).allDone);
}

TEST_F(StoreTest, OneListenerAtATime) {
  auto store = open();
  int first = 0, second = 0;
  Registration a = store->onChange([&](const PlanSnapshot&) { ++first; });
  // Each registration calls its listener at once, so both counts are 1 here; begin() below then
  // reaches only the second.
  Registration b = store->onChange([&](const PlanSnapshot&) { ++second; });
  a.reset();  // no longer the listener: removes nothing
  store->begin(ActivityKind::Work, {});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  b.reset();
  store->begin(ActivityKind::Study, {});
  EXPECT_EQ(second, 2);

  Registration outlives;
  {
    auto shortLived = open();
    outlives = shortLived->onChange([](const PlanSnapshot&) {});
  }
  outlives.reset();  // the store is gone: nothing to remove, nothing touched
}

TEST_F(StoreTest, KeysAndIds) {
  EXPECT_EQ(storageKey("a1", "reading-room"), "lanternby:intentions:v2:a1:reading-room");
  EXPECT_EQ(legacyStorageKey("a1", "reading-room"), "lanternby:intentions:v1:a1:reading-room");
  // The store is a temporary, gone after this statement; the record it wrote under "local"
  // remains.
  open(std::nullopt)->begin(ActivityKind::Work, {{{"slides", {}}}});
  EXPECT_TRUE(fake.storage.get(storageKey("local", kPlace))) << "no account yet: the device's own plans";

  auto store = open();
  store->begin(ActivityKind::Work, {{{"slides", {"draft"}}}});
  EXPECT_EQ(store->snapshot().state->items[0].id.size(), 36u) << "a UUID";
  fake.random.setCanUuid(false);
  // Another account starts without stored plans. The item takes its id before its step does, hence
  // 1 and then 2.
  auto counted = open("someone-else");
  counted->begin(ActivityKind::Work, {{{"slides", {"draft"}}}});
  EXPECT_EQ(counted->snapshot().state->items[0].id, "intention-1");
  EXPECT_EQ(counted->snapshot().state->items[0].steps[0].id, "intention-2");
}

}  // namespace
}  // namespace lanternby::intentions
