// Gesture marks on the fake DOM: marks side by side in gesture order, their hold and fade, the
// wait while the window is hidden, flights and their shortcuts, and clearing.
#include "gesture_marks.h"

#include <map>

#include <gtest/gtest.h>

#include "gestures.h"
#include "interface/platform/fake/fake_platform.h"
#include "window_footprint_for_testing.h"

namespace lanternby::social {
namespace {

using namespace gesture_timing;

// Seats two people at the same height, 400 px apart, each with a head radius of 40. The callbacks
// read the maps on every call, so a test moves someone by editing anchors, while an id in
// unanchored stays seated but has no position.
class GestureMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    anchors["ann"] = {400, 300, 40};
    anchors["bo"] = {800, 300, 40};
    marks = std::make_unique<GestureMarks>(fake.platform(),
                                           RoomPeople{[this](const std::string& id) { return anchors.count(id) != 0; },
                                                      [this](const std::string& id) -> std::optional<PersonAnchor> {
                                                        auto found = anchors.find(id);
                                                        if (found == anchors.end() || unanchored.count(id))
                                                          return std::nullopt;
                                                        return found->second;
                                                      }});
    marks->mount(ui::Element(fake.dom, fake.dom.body()));
  }
  // Leaves out flights, which carry the mark class too.
  std::vector<NodeId> resting() { return fake.dom.querySelectorAll(kDocumentTarget, ".mark:not(.mark--flying)"); }
  std::string from(NodeId mark) { return fake.dom.visibleText(fake.dom.querySelector(mark, ".mark__from")); }

  FakePlatform fake;
  std::map<std::string, PersonAnchor> anchors;
  std::set<std::string> unanchored;
  // Declared last and so destroyed first, while the fake platform and the maps its callbacks read
  // still exist.
  std::unique_ptr<GestureMarks> marks;
};

TEST_F(GestureMarksTest, MarksOverOneHeadStandSideBySideInGestureOrder) {
  // Sent in the reverse of gesture order, so arrival order alone would give the wrong row.
  marks->receive("ann", "keep", "Bo");
  marks->receive("ann", "hello", "Cy");
  std::vector<NodeId> shown = resting();
  ASSERT_EQ(shown.size(), 2u);
  // Diameter 40 * 2 * 0.54 = 43.2; centres 1.12 diameters apart around x = 400, at y = 300 - 40 - 26.784.
  std::map<std::string, std::string> transformByName;
  // Keyed by sender name, so the check does not depend on the order of the elements in the
  // document.
  for (NodeId mark : shown) transformByName[from(mark)] = fake.dom.getStyle(mark, "transform");
  EXPECT_EQ(transformByName["Cy"], "translate(354.208px, 211.616px)") << "hello first, on the left";
  EXPECT_EQ(transformByName["Bo"], "translate(402.592px, 211.616px)");
  EXPECT_EQ(fake.dom.getStyle(shown[0], "width"), "43.2px");

  marks->receive("ann", "hello", "Dee");  // the same kind replaces the older mark
  EXPECT_EQ(resting().size(), 2u);
  marks->receive("nobody", "hello", "Dee");
  EXPECT_EQ(resting().size(), 2u) << "nobody seated there: no mark";
}

TEST_F(GestureMarksTest, AMarkFadesInHoldsThenFadesOutAndGoes) {
  marks->receive("ann", "hello", "Bo", /*wide=*/true);
  NodeId mark = resting().at(0);
  EXPECT_TRUE(fake.dom.hasClass(mark, "mark--wide"));
  // A wide mark is 1.28 times the plain one: 43.2 * 1.28 = 55.296.
  EXPECT_EQ(fake.dom.getStyle(mark, "width"), "55.296px");
  EXPECT_FALSE(fake.dom.hasClass(mark, "mark--in"));
  fake.loop.runFrames(1);
  EXPECT_TRUE(fake.dom.hasClass(mark, "mark--in"));
  fake.loop.advance(kHoldMs - 20);  // the frame moved the clock a little
  EXPECT_TRUE(fake.dom.hasClass(mark, "mark--in"));
  fake.loop.advance(20);
  EXPECT_FALSE(fake.dom.hasClass(mark, "mark--in"));
  // The hold is over but the fade is not, so the mark is still in the list.
  EXPECT_EQ(marks->markCount(), 1u);
  fake.loop.advance(kFadeMs);
  EXPECT_EQ(marks->markCount(), 0u);
  EXPECT_TRUE(resting().empty());
}

TEST_F(GestureMarksTest, MarksWaitWhileTheWindowIsHidden) {
  fake.page.setHidden(true);
  marks->receive("ann", "love", "Bo");
  // Longer than a whole hold and fade, so a timer started on arrival would have removed the mark.
  fake.loop.advance(kHoldMs + kFadeMs + 10000);
  EXPECT_EQ(marks->markCount(), 1u) << "nobody saw it yet";
  fake.page.setHidden(false);
  // The full time counts from the moment the window is shown: one millisecond short of it the mark
  // is still there.
  fake.loop.advance(kHoldMs + kFadeMs - 1);
  EXPECT_EQ(marks->markCount(), 1u);
  fake.loop.advance(1);
  EXPECT_EQ(marks->markCount(), 0u);
}

TEST_F(GestureMarksTest, AFlightArcsFromSenderToReceiverThenRests) {
  marks->fly("ann", "bo", "love", "Ann");
  EXPECT_EQ(marks->flightCount(), 1u);
  std::vector<AnimationId> running = fake.dom.runningAnimations();
  ASSERT_EQ(running.size(), 1u);
  const FakeDom::Animation* flight = fake.dom.animation(running[0]);
  EXPECT_EQ(flight->options.durationMs, kFlightMs);
  EXPECT_EQ(flight->options.easing, "cubic-bezier(0.33, 0, 0.3, 1)");
  std::optional<Json> frames = parseJson(flight->keyframesJson);
  ASSERT_TRUE(frames && frames->is_array());
  // Sixteen steps plus the starting frame.
  ASSERT_EQ(frames->size(), 17u);
  EXPECT_EQ((*frames)[0]["opacity"], 0.0);
  EXPECT_EQ((*frames)[16]["opacity"], 1.0);
  // Start over the sender's head, middle raised by 0.13 of the 400 px distance, end over the receiver.
  EXPECT_EQ((*frames)[0]["transform"], "translate(378.4px, 211.616px) scale(1)");
  // The curve's control point is 52 px up, and the curve reaches half of that at its middle:
  // 211.616 - 26 = 185.616. Across, the middle is 600, less half the width of 43.2, which gives
  // 578.4.
  EXPECT_EQ((*frames)[8]["transform"], "translate(578.4px, 185.616px) scale(1)");
  EXPECT_EQ((*frames)[16]["transform"], "translate(778.4px, 211.616px) scale(1)");
  EXPECT_TRUE(resting().empty());

  fake.dom.finishAnimation(running[0]);
  // Finishing the animation leaves the mark at once, but the flight is removed by a posted task
  // that has to run first.
  fake.loop.runTasks();
  EXPECT_EQ(marks->flightCount(), 0u);
  ASSERT_EQ(resting().size(), 1u);
  EXPECT_EQ(from(resting()[0]), "Ann");
  // The mark rests over bo, so this matches on the sender and not on the person beneath it.
  marks->clearFrom("ann");
  EXPECT_TRUE(resting().empty()) << "the mark remembers who sent it";
}

TEST_F(GestureMarksTest, FlightsLandAtOnceWithReducedMotionOrAMissingAnchor) {
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  marks->fly("ann", "bo", "keep", "Ann");
  EXPECT_EQ(marks->flightCount(), 0u);
  EXPECT_EQ(resting().size(), 1u);
  fake.page.setMedia("(prefers-reduced-motion: reduce)", false);
  unanchored.insert("ann");
  // A different kind from the first flight, so its mark stands beside the one already over bo
  // instead of replacing it.
  marks->fly("ann", "bo", "love", "Ann");
  EXPECT_EQ(marks->flightCount(), 0u);
  EXPECT_EQ(resting().size(), 2u);
  // ann is still seated, so this lands as a hidden mark over her.
  marks->fly("bo", "ann", "love", "Bo", 0.5);  // a preview freezes, whatever the anchors
  EXPECT_EQ(marks->flightCount(), 0u) << "ann has no anchor: lands";
  unanchored.clear();
  marks->fly("bo", "ann", "love", "Bo", 0.5);
  EXPECT_EQ(marks->flightCount(), 1u);
  EXPECT_TRUE(fake.dom.runningAnimations().empty()) << "a preview is not animated";
}

TEST_F(GestureMarksTest, ClearingAndRepositioning) {
  marks->receive("ann", "hello", "Bo", false, std::string("bo"));
  marks->receive("bo", "hello", "Ann", false, std::string("ann"));
  marks->fly("ann", "bo", "love", "Ann");
  // Removes the mark over ann but not her flight toward bo, which the last checks still need.
  marks->clearFor("ann");
  EXPECT_EQ(resting().size(), 1u);
  anchors["bo"] = {900, 500, 40};
  marks->reposition();
  // From the new anchor: 900 - 21.6 = 878.4 across, and 500 - 40 - 26.784 - 21.6 = 411.616 down.
  EXPECT_EQ(fake.dom.getStyle(resting()[0], "transform"), "translate(878.4px, 411.616px)");
  unanchored.insert("bo");
  marks->reposition();
  EXPECT_TRUE(fake.dom.getAttribute(resting()[0], "hidden"));
  // Takes both the mark ann left over bo and her running flight.
  marks->clearFrom("ann");
  EXPECT_EQ(marks->markCount(), 0u);
  EXPECT_EQ(marks->flightCount(), 0u) << "ann's flight is cancelled too";
  EXPECT_TRUE(fake.dom.runningAnimations().empty());
}

TEST_F(GestureMarksTest, DestroyingTheLayerLeavesNothingBehind) {
  // The fixture's own layer has to go before the footprint is taken, or its root and listener
  // would count as part of the starting state.
  marks.reset();
  testing::WindowFootprint before = testing::WindowFootprint::of(fake);
  SetUp();
  marks->receive("ann", "hello", "Bo");
  marks->fly("ann", "bo", "love", "Ann");
  // Hidden after the first two calls, so the layer is destroyed with a hold timer, a running
  // flight and a waiting mark all present.
  fake.page.setHidden(true);
  marks->receive("bo", "keep", "Ann");
  marks.reset();
  testing::expectNothingLeft(fake, before);
}

}  // namespace
}  // namespace lanternby::social
