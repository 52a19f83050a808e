/*
 * Follows a Region through its whole life on a fake platform: building, mounting, replacing,
 * resetting and being destroyed, also from within its own timer. SetUp() records how many nodes
 * live before a test builds anything, and expectNothingLeft() compares against that at the end. A
 * test must therefore also release the nodes it created outside a region before making that call.
 */
#include "region.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::ui {
namespace {

class RegionTest : public ::testing::Test {
 protected:
  FakePlatform fake;
  Element stage{fake.dom, fake.dom.body()};

  void SetUp() override {
    fake.dom.collectGarbage();
    m_baseline = fake.dom.liveNodeCount();
  }
  // Nothing the region built is left: no node (after collection), listener, timer or frame.
  void expectNothingLeft() {
    // Detached nodes count as live until collected, so the comparison is only fair after a
    // collection.
    fake.dom.collectGarbage();
    EXPECT_EQ(fake.dom.liveNodeCount(), m_baseline);
    EXPECT_EQ(fake.dom.listenerCount(), 0u);
    EXPECT_EQ(fake.loop.pendingTimers(), 0u);
    EXPECT_EQ(fake.loop.pendingFrames(), 0u);
    EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
  }

 private:
  std::size_t m_baseline = 0;
};

TEST_F(RegionTest, DestroyingARegionTakesOutItsRootAndFreesEverythingItMade) {
  int clicks = 0, ticks = 0, cancelledRuns = 0;
  bool ownedCancelled = false;
  {
    Region region(fake.platform());
    region.setRoot(region.el("section", {{"class", "card"}},
                             {region.el("button", {{"onclick", [&] { ++clicks; }}}, {"Go"}), region.text("!")}));
    // The window lies outside the region's root, so removing the root alone would not drop this
    // listener.
    region.listen(kWindowTarget, "resize", [](DomEvent&) {});
    region.every(100, [&] { ++ticks; });
    region.after(500, [&] { ++cancelledRuns; });
    region.nextFrame([&](double) { ++cancelledRuns; });
    region.own(Registration([&] { ownedCancelled = true; }));
    region.mount(stage);
    ASSERT_TRUE(region.root().isConnected());

    fake.user.click(fake.dom.querySelector(kDocumentTarget, ".card button"));
    // At 250 ms the 100 ms timer has run twice, at 100 and 200, while the 500 ms one is still
    // waiting.
    fake.loop.advance(250);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ticks, 2);
  }
  // Takes the clock to 1250 ms, well past the 500 ms timer, and then runs a frame, so anything not
  // cancelled would be counted.
  fake.loop.advance(1000);
  fake.loop.runFrames(1);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(cancelledRuns, 0);
  EXPECT_TRUE(ownedCancelled);
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".card"), 0u);
  expectNothingLeft();
}

TEST_F(RegionTest, ReplacePutsTheNewContentWhereTheOldStoodAndFreesTheOld) {
  Element before = Element(fake.dom, fake.dom.createElement("header"));
  Element after = Element(fake.dom, fake.dom.createElement("footer"));
  stage.append(before).append(after);
  int oldTimerRuns = 0, oldClicks = 0;

  Region region(fake.platform());
  region.setRoot(region.el("p", {{"onclick", [&] { ++oldClicks; }}}, {"first"}));
  // Mounting before the footer gives replace() a middle position to keep; content merely appended
  // would end up last.
  region.mount(stage, after);
  region.after(100, [&] { ++oldTimerRuns; });
  // Kept as a plain id, since root() names the new element after replace().
  NodeId oldRoot = region.root().id();

  Element fresh = region.replace([&] { return region.el("div", {{"class", "second"}}, {"second"}); });
  EXPECT_EQ(region.root(), fresh);
  EXPECT_EQ(fake.dom.childrenOf(stage.id()), (std::vector<NodeId>{before.id(), fresh.id(), after.id()}));
  // 200 ms passes the old content's 100 ms timer, which went with that content.
  fake.loop.advance(200);
  EXPECT_EQ(oldTimerRuns, 0);
  fake.dom.collectGarbage();
  EXPECT_FALSE(fake.dom.isAlive(oldRoot));
  EXPECT_EQ(fake.dom.listenerCount(), 0u);

  region.reset();
  EXPECT_FALSE(region.root());
  EXPECT_EQ(fake.dom.childrenOf(stage.id()), (std::vector<NodeId>{before.id(), after.id()}));
  before.remove();
  after.remove();
  // These two were made directly on the DOM, so no region releases them.
  fake.dom.release(before.id());
  fake.dom.release(after.id());
  expectNothingLeft();
}

TEST_F(RegionTest, ATimerThatRunsIsForgottenAndMayDestroyItsRegion) {
  auto region = std::make_unique<Region>(fake.platform());
  region->setRoot(region->el("div"));
  region->mount(stage);
  for (int i = 0; i < 50; ++i) region->after(10, [] {});
  EXPECT_EQ(region->timers().pendingCount(), 50u);
  fake.loop.advance(10);
  EXPECT_EQ(region->timers().pendingCount(), 0u);  // a screen that lives for hours does not pile them up

  int chronoRuns = 0;
  // This overload takes a chrono duration; 29 ms must not fire it and the 30th must.
  region->timers().after(std::chrono::milliseconds(30), [&] { ++chronoRuns; });
  fake.loop.advance(29);
  EXPECT_EQ(chronoRuns, 0);
  fake.loop.advance(1);
  EXPECT_EQ(chronoRuns, 1);

  Timers::Key kept = region->after(50, [] {});
  region->timers().cancel(kept);
  EXPECT_FALSE(region->timers().isPending(kept));
  // The timer's key is forgotten before the callback runs, so destroying the region here finds no
  // entry for the running timer to cancel.
  region->after(20, [&] { region.reset(); });  // the region goes from inside its own timer
  fake.loop.advance(20);
  EXPECT_EQ(region, nullptr);
  expectNothingLeft();
}

}  // namespace
}  // namespace lanternby::ui
