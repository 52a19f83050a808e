// The top bar on the fake DOM: the chip, the sound and Lately buttons, the move prompts, inserted
// actions, and that it leaves nothing behind.
#include "top_bar.h"

#include <gtest/gtest.h>

#include "interface/core/vocabulary/activity.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

// Fixture with a fake platform and an empty stage. Each test makes its bar as a local, so the bar
// is gone before the platform it refers to.
class TopBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), stage);
    // Collecting first keeps leftovers out of the baselines, so the last test can demand exactly
    // these counts again after teardown.
    fake.dom.collectGarbage();
    baseNodes = fake.dom.liveNodeCount();
    baseListeners = fake.dom.listenerCount();
  }
  std::unique_ptr<TopBar> make(bool conversations) {
    return std::make_unique<TopBar>(fake.platform(), stage, TopBar::Options{conversations});
  }
  // Searches from the stage rather than the bar, so the mobile prompt, a sibling of the bar, is
  // found too.
  NodeId q(std::string_view selector) { return fake.dom.querySelector(stage, selector); }
  // An empty optional means the attribute is absent. The tests rely on this for `hidden`, where
  // being present matters and the value does not.
  std::optional<std::string> attr(std::string_view selector, std::string_view name) {
    return fake.dom.getAttribute(q(selector), name);
  }

  FakePlatform fake;
  NodeId stage = 0;
  std::size_t baseNodes = 0, baseListeners = 0;
};

// Pins the order of the bar's children and the labels a new bar starts with, using the variant
// without the conversation rail.
TEST_F(TopBarTest, ElementsInOrderWithTheirLabels) {
  auto bar = make(false);
  NodeId root = q("#top-bar");
  ASSERT_TRUE(root);
  EXPECT_TRUE(fake.dom.hasClass(root, "bar") && fake.dom.hasClass(root, "glass"));
  EXPECT_TRUE(fake.dom.getAttribute(root, "data-drag-region"));
  std::vector<std::string> order;
  for (NodeId child : fake.dom.childrenOf(root)) order.push_back(*fake.dom.getAttribute(child, "class"));
  // Whole class strings are compared, so this also shows that the initial setSoundMuted(false)
  // adds no muted class.
  EXPECT_EQ(order, (std::vector<std::string>{"session-chip", "bar__sep", "icon-btn icon-btn--sound", "bar__prompt",
                                             "icon-btn", "icon-btn icon-btn--exit"}));
  EXPECT_TRUE(attr(".session-chip", "hidden"));
  EXPECT_EQ(attr(".session-chip", "aria-controls"), "session-popover");
  EXPECT_EQ(attr(".icon-btn--sound", "aria-label"), "Mute the room; sound controls");
  EXPECT_EQ(attr(".icon-btn--exit", "aria-label"), "Leave the room");
  // The lately button has no modifier class of its own, so it is picked out by excluding the sound
  // and leave buttons.
  EXPECT_EQ(attr("#top-bar > .icon-btn:not(.icon-btn--sound):not(.icon-btn--exit)", "aria-label"),
            "What happened lately");
  // The small-screen prompt follows the bar.
  std::vector<NodeId> children = fake.dom.childrenOf(stage);
  // Exactly two: the bar and the mobile prompt. The size is asserted because the next line indexes
  // the second child.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(fake.dom.hasClass(children[1], "move-prompt-mobile"));
}

TEST_F(TopBarTest, SessionChipShowsTheSummaryAndHidesWithout) {
  auto bar = make(false);
  const ActivityRow& read = activityTable(ActivityKind::Read);
  // The label and the activity label end up in the accessible name in reverse order: "Read", then
  // "Reading Dune".
  bar->setSession(SessionSummary{"Reading Dune", PresenceState::Here, std::string(read.label), read.glyph});
  EXPECT_FALSE(attr(".session-chip", "hidden"));
  EXPECT_FALSE(attr(".bar__sep", "hidden"));
  EXPECT_EQ(attr(".session-chip", "aria-label"), "Read: Reading Dune; open your session");
  EXPECT_EQ(attr(".session-chip", "data-presence"), "here");
  EXPECT_EQ(fake.dom.visibleText(q(".session-chip")), "Reading Dune");
  // One path element is expected for each entry of the activity's glyph.
  EXPECT_EQ(fake.dom.querySelectorAll(q(".session-chip"), "path").size(), read.glyph.size());

  const ActivityRow& work = activityTable(ActivityKind::Work);
  bar->setSession(SessionSummary{"Currently away", PresenceState::Away, std::string(work.label), work.glyph});
  // Exactly one icon after a change of activity proves that the old one was taken out before the
  // new one was mounted.
  EXPECT_EQ(fake.dom.querySelectorAll(q(".session-chip"), ".session-chip__activity-glyph").size(), 1u);
  EXPECT_EQ(fake.dom.querySelectorAll(q(".session-chip"), "path").size(), work.glyph.size());
  EXPECT_EQ(attr(".session-chip", "data-presence"), "away");
  bar->setSessionExpanded(true);
  EXPECT_EQ(attr(".session-chip", "aria-expanded"), "true");

  // Follows two shown summaries, so it checks hiding a chip that was visible, not just its initial
  // state.
  bar->setSession(std::nullopt);
  EXPECT_TRUE(attr(".session-chip", "hidden"));
  EXPECT_TRUE(attr(".bar__sep", "hidden"));
}

TEST_F(TopBarTest, SoundMutedSwapsGlyphClassAndLabel) {
  auto bar = make(false);
  // Collects the path data afresh on each call, because a change of state replaces the glyph's
  // elements and old node ids would be stale.
  auto glyphPaths = [&] {
    std::vector<std::string> paths;
    for (NodeId path : fake.dom.querySelectorAll(q(".icon-btn--sound"), "path"))
      paths.push_back(*fake.dom.getAttribute(path, "d"));
    return paths;
  };
  // The last path tells the glyphs apart, since both begin with the same speaker shape. This first
  // check needs no setter call because the constructor draws the unmuted glyph.
  EXPECT_EQ(glyphPaths().back(), "M17.7 6.5a7.5 7.5 0 0 1 0 11");
  bar->setSoundMuted(true);
  EXPECT_EQ(glyphPaths().back(), "m21 9-5 6");
  // Both glyphs have three paths, so three means a clean swap; six would mean the old glyph was
  // still there.
  EXPECT_EQ(glyphPaths().size(), 3u);
  EXPECT_TRUE(fake.dom.hasClass(q(".icon-btn--sound"), "icon-btn--muted"));
  EXPECT_EQ(attr(".icon-btn--sound", "aria-label"), "Unmute the room; sound controls");
  bar->setSoundMuted(false);
  EXPECT_FALSE(fake.dom.hasClass(q(".icon-btn--sound"), "icon-btn--muted"));
  EXPECT_EQ(glyphPaths().size(), 3u);
}

TEST_F(TopBarTest, LatelyOrConversationsButton) {
  // Runs the same calls against both variants. Each pass destroys its bar at the end, so the
  // selectors find only the current one.
  for (bool rail : {false, true}) {
    auto bar = make(rail);
    int clicks = 0;
    bar->onLatelyClick([&] { ++clicks; });
    NodeId button = bar->latelyAnchor().id();
    fake.user.click(button);
    EXPECT_EQ(clicks, 1);
    bar->setLatelyDot(true);
    EXPECT_FALSE(fake.dom.getAttribute(q(".lately-dot"), "hidden"));
    bar->setConversationsOn(false);
    // Opening and then closing is the one sequence that earns the "caught" class; closing alone
    // would not.
    bar->setLatelyExpanded(true);
    bar->setLatelyExpanded(false);
    bar->setConversationsPresent(false);
    if (rail) {
      EXPECT_EQ(fake.dom.getAttribute(button, "aria-label"), "Turn conversations on");
      EXPECT_TRUE(fake.dom.hasClass(button, "icon-btn--chat-off"));
      EXPECT_EQ(fake.dom.getAttribute(button, "aria-controls"), "conversation-lens");
      EXPECT_EQ(fake.dom.getAttribute(button, "aria-expanded"), "false");
      EXPECT_TRUE(fake.dom.hasClass(button, "icon-btn--caught"));
      EXPECT_TRUE(fake.dom.getAttribute(button, "hidden"));
      // The conversations glyph has three paths, and all but the outline are marked, which leaves
      // two.
      EXPECT_EQ(fake.dom.querySelectorAll(button, ".icon-btn__speech-line").size(), 2u);
    } else {
      // The plain button must look as if the three conversation setters had never been called:
      // label unchanged, no expanded state, still visible.
      EXPECT_EQ(fake.dom.getAttribute(button, "aria-label"), "What happened lately");
      EXPECT_FALSE(fake.dom.hasClass(button, "icon-btn--chat-off"));
      EXPECT_FALSE(fake.dom.getAttribute(button, "aria-expanded"));
      EXPECT_FALSE(fake.dom.getAttribute(button, "hidden"));
    }
  }
}

TEST_F(TopBarTest, MovePromptModes) {
  auto bar = make(false);
  int cancels = 0, pressesBelow = 0;
  // Stands in for the room under the prompt. The mobile prompt lives inside the stage, so a press
  // that was not stopped would bubble up and be counted.
  auto below = fake.dom.listen(stage, "pointerdown", [&](DomEvent&) { ++pressesBelow; });
  NodeId mobile = bar->mobilePromptForTesting().id();

  bar->setMovePrompt(MovePrompt::Choosing, [&] { ++cancels; });
  EXPECT_EQ(fake.dom.visibleText(q(".bar__prompt")), "pick a seat · esc to stay");
  EXPECT_TRUE(fake.dom.hasClass(q(".bar__prompt"), "bar__prompt--move"));
  EXPECT_FALSE(attr(".bar__prompt", "hidden"));
  EXPECT_FALSE(fake.dom.getAttribute(mobile, "hidden"));
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(mobile, ".move-prompt-mobile__label")), "Choose a new seat");
  NodeId cancel = fake.dom.querySelector(mobile, ".move-prompt-mobile__cancel");
  EXPECT_EQ(fake.dom.getAttribute(cancel, "aria-label"), "Cancel moving and keep my current seat");
  fake.user.click(cancel);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(pressesBelow, 0) << "the cancel press must not reach the room";

  // Called straight from Choosing without hiding first, to show that the mode change itself clears
  // the old content, cancel button included.
  bar->setMovePrompt(MovePrompt::Pending);
  EXPECT_EQ(fake.dom.visibleText(q(".bar__prompt-pending")), "Moving…");
  EXPECT_EQ(attr(".bar__prompt-pending", "aria-live"), "polite");
  EXPECT_TRUE(fake.dom.hasClass(q(".bar__prompt"), "bar__prompt--pending"));
  EXPECT_TRUE(fake.dom.hasClass(mobile, "move-prompt-mobile--pending"));
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(mobile, ".move-prompt-mobile__pending")), "Moving…");
  EXPECT_FALSE(fake.dom.querySelector(mobile, ".move-prompt-mobile__cancel"));

  bar->setMovePrompt(std::nullopt);
  EXPECT_TRUE(attr(".bar__prompt", "hidden"));
  EXPECT_TRUE(fake.dom.getAttribute(mobile, "hidden"));
  EXPECT_EQ(fake.dom.visibleText(q(".bar__prompt")), "");
  // Hidden is not enough: the prompt must be empty too, so that no old cancel button remains in
  // the tree.
  EXPECT_TRUE(fake.dom.childrenOf(mobile).empty());
  EXPECT_FALSE(fake.dom.hasClass(q(".bar__prompt"), "bar__prompt--move"));
}

TEST_F(TopBarTest, MobilePromptFollowsTheVisualViewport) {
  // Set before the bar exists, so the first pair of checks covers the centring done by the
  // constructor: 100 + 600 / 2 = 400.
  fake.page.setVisualViewport(VisualViewport{100, 40, 600, 400, 1});
  auto bar = make(false);
  NodeId mobile = bar->mobilePromptForTesting().id();
  EXPECT_EQ(fake.dom.getStyle(mobile, "--move-prompt-centre"), "400px");
  EXPECT_EQ(fake.dom.getStyle(mobile, "--move-prompt-viewport-top"), "40px");
  // Changing it afterwards covers the watcher: 0 + 300 / 2 = 150, with no further call on the bar.
  fake.page.setVisualViewport(VisualViewport{0, 10, 300, 400, 1});
  EXPECT_EQ(fake.dom.getStyle(mobile, "--move-prompt-centre"), "150px");
  EXPECT_EQ(fake.dom.getStyle(mobile, "--move-prompt-viewport-top"), "10px");
}

// Covers inserted actions through their whole life, then tears the bar down and compares nodes,
// listeners and viewport watchers with the state before it was made.
TEST_F(TopBarTest, InsertedActionsAndLeaving) {
  auto bar = make(true);
  int exits = 0;
  bar->onExitClick([&] { ++exits; });
  fake.user.click(q(".icon-btn--exit"));
  EXPECT_EQ(exits, 1);

  NodeId trigger = fake.dom.createElement("button");
  auto removeTrigger = bar->insertActionBeforeExit(ui::Element(fake.dom, trigger));
  std::vector<NodeId> children = fake.dom.childrenOf(q("#top-bar"));
  ASSERT_GE(children.size(), 2u);
  // The leave button stays last, so an inserted action is second from the end.
  EXPECT_EQ(children[children.size() - 2], trigger);
  removeTrigger();
  EXPECT_FALSE(fake.dom.parentOf(trigger));
  // Removing twice removes once: an element put back elsewhere stays there.
  fake.dom.appendChild(stage, trigger);
  removeTrigger();
  EXPECT_EQ(fake.dom.parentOf(trigger), stage);
  fake.dom.removeNode(trigger);

  NodeId second = fake.dom.createElement("button");
  auto removeSecond = bar->insertActionBeforeExit(ui::Element(fake.dom, second));
  // Destroyed while the second action is still in place, which is the case where the removal
  // operation outlives the bar's tree.
  bar->destroy();
  EXPECT_FALSE(fake.dom.isConnected(second)) << "it leaves with the bar";
  // Must do nothing now: destroy() has cleared the shared flag, although the bar object itself
  // still exists.
  removeSecond();
  bar->setSoundMuted(true);  // after destroy: nothing
  // These two nodes were created by the test, not the bar, so it lets go of them itself before the
  // live nodes are counted.
  fake.dom.release(trigger);
  fake.dom.release(second);
  // Runs the destructor after an explicit destroy(), so the second teardown is exercised as well.
  bar.reset();
  fake.dom.collectGarbage();
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
  EXPECT_EQ(fake.dom.liveNodeCount(), baseNodes);
  EXPECT_EQ(fake.dom.listenerCount(), baseListeners);
  EXPECT_EQ(fake.page.visualViewportWatcherCount(), 0u);
  // Catches calls that slipped through to elements already gone, such as a setter or a removal
  // acting after destroy().
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace
}  // namespace lanternby
