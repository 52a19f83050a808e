// Speech bubbles on the fake DOM: where a bubble goes, how long it stays, what is read out, and
// what the layer leaves behind.
#include "speech_bubbles.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "window_footprint_for_testing.h"

namespace lanternby::social {
namespace {

// Fixture with one bubble layer mounted in a fake window of 1200 by 800. Both seat callbacks read
// the anchors map at the moment they are called, so a test moves a speaker by rewriting an entry
// and calling reposition(), and a person without an entry counts as not seated.
class SpeechBubblesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.page.setWindowSize({1200, 800});
    // Centre x and y, then the distance from that centre at which the 13 px gap to the bubble
    // begins.
    anchors["ann"] = {600, 400, 40};
    speech =
        std::make_unique<SpeechBubbles>(fake.platform(),
                                        RoomPeople{[this](const std::string& id) { return anchors.count(id) != 0; },
                                                   [this](const std::string& id) -> std::optional<PersonAnchor> {
                                                     auto found = anchors.find(id);
                                                     if (found == anchors.end()) return std::nullopt;
                                                     return found->second;
                                                   }},
                                        [this](const std::string& id) { opened.push_back(id); });
    speech->mount(ui::Element(fake.dom, fake.dom.body()));
  }
  presence::incoming::RoomMessage message(std::string id, std::string from = "ann", std::string text = "hello all") {
    return {std::move(id), from, from == "ann" ? "Ann" : "Bo", std::nullopt, std::move(text), 0};
  }
  // Shows a message whose bubble measures w by h once laid out.
  NodeId showSized(const presence::incoming::RoomMessage& m, double w = 200, double h = 60) {
    speech->show(m);
    // Takes the first bubble in the document, so this helper suits tests that measure the first or
    // only one.
    NodeId bubble = fake.dom.querySelector(kDocumentTarget, ".room-message");
    // The size is given by hand after show(), so the bubble has to go through reposition() again
    // before it has a place.
    fake.dom.setRect(bubble, {0, 0, w, h});
    speech->reposition();
    return bubble;
  }
  std::string liveText() {
    return fake.dom.visibleText(fake.dom.querySelector(kDocumentTarget, ".room-messages__live"));
  }

  FakePlatform fake;
  std::map<std::string, PersonAnchor> anchors;
  // Declared after fake and anchors, so it is destroyed before them: it holds references into
  // both.
  std::unique_ptr<SpeechBubbles> speech;
  std::vector<std::string> opened;
};

TEST_F(SpeechBubblesTest, ABubbleSitsAboveTheSpeakerWithItsTailOnThem) {
  NodeId bubble = showSized(message("m1"));
  EXPECT_EQ(fake.dom.getAttribute(bubble, "aria-label"), "Ann said: hello all. Open in Lately.");
  EXPECT_EQ(fake.dom.visibleText(bubble), "hello all");
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-placement"), "above");
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-tail-edge"), "bottom");
  // x = 600 - 100, y = 400 - 40 - 60 - 13.
  EXPECT_EQ(fake.dom.getStyle(bubble, "transform"), "translate(500px, 287px)");
  // The tail is measured from the bubble's left edge to the speaker's centre: 600 - 500 = 100.
  EXPECT_EQ(fake.dom.getStyle(bubble, "--room-message-tail"), "100px");
  EXPECT_EQ(speech->boundsFor("ann"), (Rect{500, 287, 200, 60}));
  EXPECT_TRUE(fake.dom.hasClass(bubble, "room-message--positioned"));
  EXPECT_FALSE(fake.dom.hasClass(bubble, "room-message--in"));
  // The bubble has its place at once, but the class that brings it in arrives one frame later.
  fake.loop.runFrames(1);
  EXPECT_TRUE(fake.dom.hasClass(bubble, "room-message--in"));
  EXPECT_EQ(liveText(), "Ann said: hello all");
  fake.user.click(bubble);
  EXPECT_EQ(opened, std::vector<std::string>{"m1"});
}

TEST_F(SpeechBubblesTest, ASpeakerNearTheTopGetsABubbleToTheRoomierSide) {
  // Above would need y = 60 - 40 - 60 - 13 = -53, over the top limit of 12, so the bubble goes
  // sideways: 900 px lie to the right and 300 px to the left.
  anchors["ann"] = {300, 60, 40};  // room to the right
  NodeId bubble = showSized(message("m1"));
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-placement"), "right");
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-tail-edge"), "left");
  // x = 300 + 40 + 13; y = 60 - 30 clamped to the safe top 12 ... 30 is inside.
  EXPECT_EQ(fake.dom.getStyle(bubble, "transform"), "translate(353px, 30px)");
  // On a side the tail is measured downwards from the bubble's top: 60 - 30 = 30.
  EXPECT_EQ(fake.dom.getStyle(bubble, "--room-message-tail"), "30px");

  anchors["ann"] = {1000, 30, 40};  // room to the left; the bubble would rise above the safe top
  speech->reposition();
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-placement"), "left");
  EXPECT_EQ(fake.dom.getAttribute(bubble, "data-tail-edge"), "right");
  // x = 1000 - 40 - 13 - 200 = 747. Centred on the speaker, y would be 30 - 30 = 0, which is
  // pushed down to 12.
  EXPECT_EQ(fake.dom.getStyle(bubble, "transform"), "translate(747px, 12px)");
  EXPECT_EQ(fake.dom.getStyle(bubble, "--room-message-tail"), "18px") << "the tail keeps 18 px from the corner";
}

TEST_F(SpeechBubblesTest, NoPlaceNoBubble) {
  NodeId bubble = showSized(message("m1"));
  // The bubble loses its placement but stays in the layer: the count of 1 at the end is still
  // Ann's.
  anchors["ann"] = {600, -200, 40};  // scrolled out of the safe viewport
  speech->reposition();
  EXPECT_FALSE(fake.dom.hasClass(bubble, "room-message--positioned"));
  EXPECT_FALSE(fake.dom.getAttribute(bubble, "data-placement"));
  EXPECT_EQ(speech->boundsFor("ann"), std::nullopt);
  speech->show(message("m2", "cy"));
  EXPECT_EQ(speech->bubbleCount(), 1u) << "cy is not seated";
}

TEST_F(SpeechBubblesTest, OneBubblePerSpeakerGoneAfterItsTime) {
  showSized(message("m1"));
  showSized(message("m2", "ann", "second thought"));
  // A second message from the same speaker takes over from the first instead of adding a bubble.
  std::vector<NodeId> bubbles = fake.dom.querySelectorAll(kDocumentTarget, ".room-message");
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_EQ(fake.dom.visibleText(bubbles[0]), "second thought");
  // The removal time is the life less the fade, 10000 - 750 = 9250 ms, so the bubble still counts
  // at 9249 and is gone one millisecond later.
  fake.loop.advance(kBubbleRemoveMs - 1);
  EXPECT_EQ(speech->bubbleCount(), 1u);
  fake.loop.advance(1);
  EXPECT_EQ(speech->bubbleCount(), 0u);
}

TEST_F(SpeechBubblesTest, ClearingFadesAPlacedBubbleAndDropsOthersAtOnce) {
  // Bo needs an anchor, or show() would ignore the message as it does for someone who is not
  // seated.
  anchors["bo"] = {200, 400, 40};
  showSized(message("m1"));
  speech->show(message("m2", "bo"));  // never measured: not placed
  speech->clearAll();
  EXPECT_EQ(speech->bubbleCount(), 1u) << "Ann's placed bubble fades first";
  fake.loop.advance(kBubbleFadeMs);
  EXPECT_EQ(speech->bubbleCount(), 0u);
  showSized(message("m3"));
  // Unlike clearAll(), this takes away even a placed bubble at once, with no fade to wait for.
  speech->removeMessage("m3");
  EXPECT_EQ(speech->bubbleCount(), 0u);
}

TEST_F(SpeechBubblesTest, WhileHiddenMessagesAreReadButNotDrawnAndOldOnesGoOnReturn) {
  showSized(message("m1"));
  fake.page.setHidden(true);
  speech->show(message("m2", "ann", "while away"), /*announce=*/true);
  EXPECT_EQ(liveText(), "Ann said: while away");
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(kDocumentTarget, ".room-message")), "hello all");
  speech->show(message("m3", "ann", "mine"), /*announce=*/false);
  EXPECT_EQ(liveText(), "Ann said: while away");
  // The jump of 20000 ms exceeds the 10000 ms life without running any timer, so the bubble has to
  // be found expired when the page returns.
  fake.loop.setWallClock(fake.loop.nowMs() + 20000);  // the timer has not run yet: time jumped
  fake.page.setHidden(false);
  EXPECT_EQ(speech->bubbleCount(), 0u) << "an expired bubble is not shown again";
}

TEST_F(SpeechBubblesTest, PriorityFollowsThePointer) {
  NodeId bubble = showSized(message("m1"));
  speech->prioritize(std::string("ann"));
  EXPECT_TRUE(fake.dom.hasClass(bubble, "room-message--prioritized"));
  // Hiding the page ends the priority without another call to prioritize().
  fake.page.setHidden(true);
  EXPECT_FALSE(fake.dom.hasClass(bubble, "room-message--prioritized"));
}

TEST_F(SpeechBubblesTest, DestroyingTheLayerLeavesNothingBehind) {
  // The layer built by the automatic SetUp() goes first, so that the baseline holds none of its
  // nodes or listeners; SetUp() is then called by hand for the layer under test.
  speech.reset();
  testing::WindowFootprint before = testing::WindowFootprint::of(fake);
  SetUp();
  showSized(message("m1"));
  // Not immediate, so the layer is destroyed while its placed bubble is still fading, and the
  // timers of that fade must go with it.
  speech->clearFor("ann");
  speech.reset();
  testing::expectNothingLeft(fake, before);
}

}  // namespace
}  // namespace lanternby::social
