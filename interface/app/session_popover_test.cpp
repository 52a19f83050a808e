// The session popover on the fake DOM, driven as a person would: the chip under the mouse, clicks,
// keys and time; and what it publishes to the room.
#include "session_popover.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

using intentions::Outline;

// Builds a stage, bar, store and popover on a fake platform before a test, and records what the
// popover publishes in two vectors. Tests act through fake.user or the room's setters, then
// compare those vectors, the store and the DOM with what a person would expect. Time moves when a
// test advances it, so delays can be checked to the millisecond.
class SessionPopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), stage);
    // Collecting here makes the baselines exact: the stage is counted, the bar and popover are not
    // yet built. DestroyLeavesNothing must come back to these two numbers.
    fake.dom.collectGarbage();
    baseNodes = fake.dom.liveNodeCount();
    baseListeners = fake.dom.listenerCount();
    // The bar and the store come before the popover, which takes plain pointers to both.
    bar = std::make_unique<TopBar>(fake.platform(), stage, TopBar::Options{});
    store = std::make_unique<intentions::IntentionsStore>(fake.storage, fake.random, "account-1", "quiet-vale");
    popover = std::make_unique<SessionPopover>(
        fake.platform(),
        SessionPopover::Options{.root = stage,
                                .topBar = bar.get(),
                                .store = store.get(),
                                .self =
                                    [] {
                                      // The name carries markup so that the away test can tell
                                      // text from parsed HTML.
                                      return SelfPortrait{"Wren <b>", std::nullopt};
                                    },
                                .onActivityDetail = [this](const Activity& a) { published.push_back(a); },
                                .onPresenceChange = [this](PresenceState s) { presences.push_back(s); }});
    // Left 100, top 14, width 180, height 32, so the chip's bottom edge is at 46. The placement
    // checks are worked out from these numbers.
    fake.dom.setRect(chip(), {100, 14, 180, 32});
  }

  // Begins the plan or title first and sits second, as the room does. The activity that
  // beginIntentions returns is dropped here; a test that needs it calls beginIntentions itself.
  void sitAs(const Activity& activity, const Outline& outline = {}) {
    popover->beginIntentions(activity, outline);
    popover->setSeated(true);
  }
  NodeId chip() { return bar->sessionAnchor().id(); }
  // The :not() keeps out the button that opens another step while a draft is being typed, so this
  // finds the item's own add button.
  NodeId addButton() { return q(".intention-entry__decompose:not(.session-intention__another)"); }
  NodeId q(std::string_view selector) { return fake.dom.querySelector(stage, selector); }
  std::vector<NodeId> all(std::string_view selector) { return fake.dom.querySelectorAll(stage, selector); }
  NodeId kindButton(std::string_view kind) { return q(std::string("[data-kind=") + std::string(kind) + "]"); }
  // Dereferences the attribute without a check, so the chip must have a label when this is called.
  std::string chipLabel() { return *fake.dom.getAttribute(chip(), "aria-label"); }
  bool popoverHidden() { return fake.dom.getAttribute(q("#session-popover"), "hidden").has_value(); }
  // The user must be seated and not away, or the click opens nothing. A failed ASSERT returns from
  // this helper alone; the calling test goes on.
  void openByClick() {
    fake.user.click(chip());
    ASSERT_TRUE(popover->isOpen());
  }

  // Members are destroyed from the bottom up, so the popover goes before the store, the bar and
  // the platform it refers to.
  FakePlatform fake;
  NodeId stage = 0;
  std::size_t baseNodes = 0, baseListeners = 0;
  std::unique_ptr<TopBar> bar;
  std::unique_ptr<intentions::IntentionsStore> store;
  std::unique_ptr<SessionPopover> popover;
  std::vector<Activity> published;
  std::vector<PresenceState> presences;
};

// Reading carries its title in the activity itself. kWork has none, because its detail comes from
// the outline given when sitting down.
const Activity kRead{ActivityKind::Read, ActivitySource::Manual, "Dune"};
const Activity kWork{ActivityKind::Work, ActivitySource::Manual};

TEST_F(SessionPopoverTest, ChipShowsTheSessionOnlyWhileSeated) {
  // The attribute comes back as an optional, so these checks ask whether it is present, not what
  // it holds.
  EXPECT_TRUE(fake.dom.getAttribute(chip(), "hidden"));
  sitAs(kRead);
  EXPECT_FALSE(fake.dom.getAttribute(chip(), "hidden"));
  // The label is the kind, then its status, then a fixed hint: "Read", "Reading Dune", "open your
  // session".
  EXPECT_EQ(chipLabel(), "Read: Reading Dune; open your session");
  popover->setSeated(false);
  EXPECT_TRUE(fake.dom.getAttribute(chip(), "hidden"));
  EXPECT_TRUE(published.empty()) << "what the room said is not published back";
}

TEST_F(SessionPopoverTest, HoverOpensAfterADelayAClickAtOnce) {
  fake.user.click(chip());
  EXPECT_FALSE(popover->isOpen()) << "not seated: nothing opens";
  sitAs(kRead);

  fake.user.hover(chip());
  // 150 ms is short of the 200 ms delay. The 400 ms that follow would carry the timer well past
  // it, so staying closed shows that leaving cancelled the opening.
  fake.user.advance(150);
  fake.user.hover(stage);  // left before 200 ms
  fake.user.advance(400);
  EXPECT_FALSE(popover->isOpen());

  FakeUser::Pointer touch;
  touch.pointerType = "touch";
  fake.user.hover(chip(), touch);
  fake.user.advance(400);
  EXPECT_FALSE(popover->isOpen()) << "only a mouse opens on hover";
  // Takes the pointer off the chip, so that the next hover enters it afresh, this time with the
  // mouse.
  fake.user.hover(0);

  fake.user.hover(chip());
  // Exactly kSessionOpenDelayMs: a timer is due at its delay, not one millisecond after.
  fake.user.advance(200);
  EXPECT_TRUE(popover->isOpen());
  EXPECT_FALSE(popoverHidden());
  EXPECT_EQ(fake.dom.getAttribute(chip(), "aria-expanded"), "true");
  // Placed under the chip.
  EXPECT_EQ(fake.dom.getStyle(q("#session-popover"), "--session-left"), "100px");
  // The chip's bottom at 14 + 32 = 46 plus a gap of 8 gives 54. The left edge is simply the
  // chip's, since nothing here pushes it inwards.
  EXPECT_EQ(fake.dom.getStyle(q("#session-popover"), "--session-top"), "54px");
  // Into the popover and out again: closes 300 ms later.
  fake.user.hover(q("#session-popover"));
  // Far longer than the 300 ms close delay, so a close still pending from leaving the chip would
  // show here.
  fake.user.advance(1000);
  EXPECT_TRUE(popover->isOpen());
  fake.user.hover(stage);
  // 299 ms and then 1 ms pin the close to kSessionCloseDelayMs exactly.
  fake.user.advance(299);
  EXPECT_TRUE(popover->isOpen());
  fake.user.advance(1);
  EXPECT_FALSE(popover->isOpen());
  EXPECT_EQ(fake.dom.getAttribute(chip(), "aria-expanded"), "false");

  fake.user.click(chip());
  EXPECT_TRUE(popover->isOpen());
  // If a click toggled, it would shut a popover that hovering had just opened.
  fake.user.click(chip());
  EXPECT_TRUE(popover->isOpen()) << "a second click does not close it";
  fake.user.click(stage);
  EXPECT_FALSE(popover->isOpen()) << "a press outside closes it";

  openByClick();
  // The Enter further down depends on this: it is pressed with the chip still focused.
  EXPECT_EQ(fake.dom.activeElement(), chip()) << "a click with the mouse leaves the focus on the chip";
  fake.user.press("Escape");
  EXPECT_FALSE(popover->isOpen());

  // From the keyboard the focus goes in, and comes back with Escape.
  fake.user.press("Enter");
  ASSERT_TRUE(popover->isOpen());
  // Focus lands on the current activity's button, not on the first in the row, so Tab goes on from
  // read to write.
  EXPECT_EQ(fake.dom.activeElement(), kindButton("read"));
  fake.user.press("Tab");
  EXPECT_EQ(fake.dom.activeElement(), kindButton("write"));
  fake.user.press("Escape");
  EXPECT_FALSE(popover->isOpen());
  EXPECT_EQ(fake.dom.activeElement(), chip());
}

TEST_F(SessionPopoverTest, PlacedInsideANarrowWindow) {
  // Starting at the chip's left of 100, a width of 272 would end at 372, beyond the 300 px window,
  // so the left edge is pulled back. The size is set before opening because the place is worked
  // out then.
  fake.page.setWindowSize({300, 600});
  sitAs(kRead);
  openByClick();
  // Before it has a width of its own it counts min(332, 300 - 28) = 272: 300 - 272 - 8 = 20.
  EXPECT_EQ(fake.dom.getStyle(q("#session-popover"), "--session-left"), "20px");
}

TEST_F(SessionPopoverTest, ActivityButtonsSayWhatEachKindHolds) {
  // The store keeps a plan for a kind that is not the current one. Study's two unfinished steps
  // give "2 remaining"; the item that holds them is not counted.
  store->begin(ActivityKind::Study, Outline{{{"thermodynamics", {"entropy", "heat"}}}});
  sitAs(kRead);
  openByClick();
  std::vector<std::string> labels;
  for (NodeId button : all(".session-act")) labels.push_back(*fake.dom.getAttribute(button, "aria-label"));
  EXPECT_EQ(labels, (std::vector<std::string>{"Switch to Work — No plan yet", "Switch to Study — 2 remaining",
                                              "Read, your current activity", "Switch to Write — Nothing added",
                                              "Switch to Just here — No details"}));
  EXPECT_TRUE(fake.dom.hasClass(kindButton("read"), "session-act--current"));
  EXPECT_EQ(fake.dom.getAttribute(kindButton("read"), "aria-current"), "true");
  // The dot marks a kind that has a plan: study has one here, work does not.
  EXPECT_TRUE(fake.dom.querySelector(kindButton("study"), ".session-act__plandot"));
  EXPECT_FALSE(fake.dom.querySelector(kindButton("work"), ".session-act__plandot"));
  EXPECT_TRUE(q(".session-acts .session-presence")) << "the presence control ends the group";
  EXPECT_EQ(fake.dom.value(q(".session-detail-line__input")), "Dune");
  EXPECT_EQ(fake.dom.getAttribute(q(".session-detail-line__input"), "aria-label"),
            "What are you reading? Your words appear after “reading”.");
  // The prefix ends in a no-break space, so comparing with an ordinary space would fail.
  EXPECT_EQ(fake.dom.textContent(q(".detail-prefix")), "reading\u00a0");
}

TEST_F(SessionPopoverTest, SwitchingToAnUntitledKindFocusesItsDetailAndPublishesNoDetail) {
  sitAs(kWork, Outline{{{"slides", {}}}});
  openByClick();
  fake.user.click(kindButton("write"));
  ASSERT_EQ(published.size(), 1u);
  // Compares the whole activity, so a detail carried over from the work plan would fail here.
  EXPECT_EQ(published[0], (Activity{ActivityKind::Write, ActivitySource::Manual}));
  NodeId field = q(".session-detail-line__input");
  ASSERT_TRUE(field);
  // Write has no title yet, so the switch puts the focus in its field. The typing below goes
  // wherever the focus is and relies on this.
  EXPECT_EQ(fake.dom.activeElement(), field);
  EXPECT_EQ(fake.dom.getAttribute(q("#session-popover"), "data-activity"), "write");
  // The chip follows the switch at once; no setActivity has confirmed it yet.
  EXPECT_EQ(chipLabel(), "Write: Writing; open your session");

  // The newline acts as Enter and commits. Outer spaces are dropped and inner runs become one, so
  // "  a   letter" is kept as "a letter".
  fake.user.type("  a   letter\n");
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].detail, "a letter");
  EXPECT_NE(fake.dom.activeElement(), q(".session-detail-line__input")) << "Enter leaves the field";
  EXPECT_EQ(store->detail(ActivityKind::Write), "a letter");

  fake.dom.focus(q(".session-detail-line__input"));
  fake.user.type(" to Ann");
  fake.user.press("Escape");
  EXPECT_EQ(fake.dom.value(q(".session-detail-line__input")), "a letter") << "Escape restores";
  // Runs what is due at once, such as a commit put off until the focus has left. The count staying
  // at 2 shows that the abandoned text is not published late.
  fake.user.advance(0);
  EXPECT_EQ(published.size(), 2u);
  EXPECT_TRUE(popover->isOpen()) << "Escape in a field is the field's";

  // Back to work: the plan is still there, nothing to focus, its current item is the detail.
  fake.user.click(kindButton("work"));
  ASSERT_EQ(published.size(), 3u);
  // An item without steps is itself the current thing, so "slides" is both the detail and the
  // focus.
  EXPECT_EQ(published[2].detail, "slides");
  EXPECT_EQ(published[2].focus, "slides");
  EXPECT_EQ(chipLabel(), "Work: slides; open your session");
}

TEST_F(SessionPopoverTest, CheckingOffStepsPublishesTheNextAndThenDone) {
  Activity sent = popover->beginIntentions(kWork, Outline{{{"working on my thesis", {"outline", "intro"}}}});
  // The typed verb is stripped from "working on my thesis" to leave the focus. The first
  // unfinished step, "outline", becomes the detail.
  EXPECT_EQ(sent.focus, "my thesis");
  EXPECT_EQ(sent.detail, "outline");
  popover->setSeated(true);
  popover->setActivity(sent);  // the service confirms what was sent
  EXPECT_TRUE(published.empty());
  openByClick();

  std::vector<NodeId> checks = all(".intention-step__check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(fake.dom.getAttribute(checks[0], "aria-label"), "Finish outline");
  EXPECT_TRUE(fake.dom.hasClass(fake.dom.parentOf(checks[0]), "intention-step--current"));
  // The content is rebuilt after this click, so the handles in checks are stale from here on and
  // the buttons are looked up again.
  fake.user.click(checks[0]);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].detail, "intro");
  EXPECT_EQ(published[0].focus, "my thesis");
  // A finished step keeps its place in the list; its label changes from Finish to Restore.
  EXPECT_EQ(fake.dom.getAttribute(all(".intention-step__check")[0], "aria-label"), "Restore outline");

  fake.user.click(all(".intention-step__check")[1]);
  ASSERT_EQ(published.size(), 2u);
  // With both steps checked off there is no next one to publish, so the activity goes out marked
  // done.
  EXPECT_TRUE(published[1].done);
  EXPECT_EQ(chipLabel(), "Work: Done for now; open your session");

  fake.user.click(all(".intention-step__check")[0]);  // restored: that is the current thing again
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[2].detail, "outline");
  EXPECT_FALSE(published[2].done);
}

TEST_F(SessionPopoverTest, TheFirstIntentionIsAddedOnceAndKeepsTheFocus) {
  sitAs(kWork);
  openByClick();
  NodeId entry = q(".intention-entry__input");
  ASSERT_TRUE(entry);
  EXPECT_EQ(fake.dom.getAttribute(entry, "aria-label"),
            "What are you working on? Your words appear after “working on”.");
  EXPECT_EQ(fake.dom.visibleText(q(".intention-entry__prefix")), "working on");
  fake.dom.focus(entry);
  // The verb is already shown as the prefix, so typing it again must not double it: the item is
  // stored as "the talk".
  fake.user.type("working on the talk\n");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].detail, "the talk");
  ASSERT_TRUE(store->snapshot().state);
  ASSERT_EQ(store->snapshot().state->items.size(), 1u);
  std::string id = store->snapshot().state->items[0].id;
  // The entry field was replaced by the new item's row in the rebuild. Focus is carried over by
  // control id, which for an item is its id in the store.
  EXPECT_EQ(fake.dom.getAttribute(fake.dom.activeElement(), "data-intention-control-id"), id);
  EXPECT_EQ(fake.dom.value(fake.dom.activeElement()), "the talk");
  // Leaving the field is a second chance to commit the same text. One item afterwards shows that
  // Enter followed by blur adds it once.
  fake.dom.blur(fake.dom.activeElement());
  fake.user.advance(0);
  EXPECT_EQ(store->snapshot().state->items.size(), 1u);
}

TEST_F(SessionPopoverTest, RenamingCommitsOnEnterRestoresOnEscape) {
  sitAs(kWork, Outline{{{"slides", {"charts"}}, {"email", {}}}});
  openByClick();
  std::vector<NodeId> items = all(".intention-entry__input");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(fake.dom.getAttribute(items[1], "aria-label"), "Edit email");

  // Escape puts the old text back.
  fake.dom.focus(items[1]);
  fake.user.type(" later");
  fake.user.press("Escape");
  EXPECT_EQ(fake.dom.value(all(".intention-entry__input")[1]), "email");

  // Enter renames, stripped of a typed verb; the focus and caret stay in the row.
  fake.dom.focus(all(".intention-entry__input")[1]);
  fake.user.type(" Bo");
  // Position 3 lies inside "email Bo", which is 8 characters long. A caret merely put at the end
  // after the rebuild would not pass for a kept one.
  fake.dom.setSelection(fake.dom.activeElement(), 3, 3);
  fake.user.press("Enter");
  EXPECT_EQ(store->snapshot().state->items[1].text, "email Bo");
  NodeId renamed = fake.dom.activeElement();
  EXPECT_EQ(fake.dom.value(renamed), "email Bo");
  EXPECT_EQ(fake.dom.selection(renamed), (std::pair{3, 3}));

  // A step renamed by leaving the field; an unrelated room update does not disturb typing.
  NodeId step = all(".intention-step__input")[0];
  fake.dom.focus(step);
  fake.user.type(" v2");
  // These three calls repeat what already holds. A rebuild in answer to them would replace the
  // field and lose the uncommitted " v2".
  popover->setActivity(popover->activity());
  popover->setPresence(PresenceState::Here);
  popover->setSeated(true);
  EXPECT_EQ(fake.dom.value(all(".intention-step__input")[0]), "charts v2");
  // The typed text is a pending rename until Enter or blur, so the store still has the old one.
  EXPECT_EQ(store->snapshot().state->items[0].steps[0].text, "charts");
  fake.dom.blur(fake.dom.activeElement());
  // The commit runs on a later turn after the blur, not inside it, so time has to be advanced even
  // by zero.
  fake.user.advance(0);
  EXPECT_EQ(store->snapshot().state->items[0].steps[0].text, "charts v2");

  // Emptying the prefixed first item and pressing Enter removes it.
  NodeId first = all(".intention-entry__input")[0];
  fake.dom.focus(first);
  // "slides" has six letters, so six presses empty the field. The item is still there until Enter
  // commits the empty text.
  for (int i = 0; i < 6; ++i) fake.user.press("Backspace");
  EXPECT_EQ(fake.dom.value(first), "");
  fake.user.press("Enter");
  ASSERT_EQ(store->snapshot().state->items.size(), 1u);
  // With the first item gone, the renamed one moves from index 1 to index 0.
  EXPECT_EQ(store->snapshot().state->items[0].text, "email Bo");
}

TEST_F(SessionPopoverTest, AddingStepsWithTheDraftRow) {
  sitAs(kWork, Outline{{{"slides", {}}}});
  openByClick();
  NodeId add = q(".intention-entry__decompose");
  EXPECT_EQ(fake.dom.getAttribute(add, "aria-label"), "Add something to do within slides");
  fake.dom.focus(q(".intention-entry__input"));  // the item's own row had the focus: leaving it commits only it
  fake.user.click(add);
  // Lets the commit of the item's row, left by the click, run. The draft opened by that click must
  // survive it and keep the focus.
  fake.user.advance(0);
  NodeId draft = q(".intention-step--session-draft .intention-step__input");
  ASSERT_TRUE(draft);
  EXPECT_EQ(fake.dom.activeElement(), draft);
  EXPECT_TRUE(fake.dom.getAttribute(addButton(), "hidden"));
  NodeId another = q(".session-intention__another");
  // There is nothing to commit while the draft is empty, so the button for another step appears
  // with the first text.
  EXPECT_TRUE(fake.dom.getAttribute(another, "hidden"));
  fake.user.type("charts");
  EXPECT_FALSE(fake.dom.getAttribute(another, "hidden"));
  fake.user.click(another);  // commits and opens another
  ASSERT_EQ(store->snapshot().state->items[0].steps.size(), 1u);
  ASSERT_TRUE(q(".intention-step--session-draft"));
  // Enter commits and ends the adding, unlike the other button, which commits and opens a fresh
  // draft. Focus then returns to the add button, ready for more.
  fake.user.type("notes\n");
  ASSERT_EQ(store->snapshot().state->items[0].steps.size(), 2u);
  EXPECT_FALSE(q(".intention-step--session-draft"));
  EXPECT_EQ(fake.dom.activeElement(), addButton());

  // Escape abandons a draft; so does Backspace in an empty one.
  fake.user.click(addButton());
  fake.user.type("x");
  fake.user.press("Escape");
  EXPECT_FALSE(q(".intention-step--session-draft"));
  fake.user.click(addButton());
  fake.user.press("Backspace");
  EXPECT_FALSE(q(".intention-step--session-draft"));
  // Still two: neither the abandoned "x" nor the empty draft reached the store.
  EXPECT_EQ(store->snapshot().state->items[0].steps.size(), 2u);
  EXPECT_EQ(published.back().detail, "charts") << "the first step became the current thing";
}

TEST_F(SessionPopoverTest, LeavingWhileTypingAStepWaitsForTheFieldToLoseFocus) {
  sitAs(kWork, Outline{{{"slides", {}}}});
  fake.user.hover(chip());
  fake.user.advance(200);
  fake.user.hover(q("#session-popover"));
  fake.user.click(q(".intention-entry__decompose"));
  fake.user.type("charts");
  fake.user.hover(stage);
  // More than three times the close delay, yet the popover stays: while a step is being typed the
  // close waits instead of running.
  fake.user.advance(1000);
  EXPECT_TRUE(popover->isOpen());
  fake.dom.blur(fake.dom.activeElement());
  // Leaving the field commits the step and releases the waiting close. Both happen on zero-length
  // turns, with no new 300 ms delay.
  fake.user.advance(0);
  fake.user.advance(0);
  EXPECT_FALSE(popover->isOpen());
  ASSERT_EQ(store->snapshot().state->items[0].steps.size(), 1u) << "the step was kept, not lost";
  EXPECT_EQ(store->snapshot().state->items[0].steps[0].text, "charts");
}

TEST_F(SessionPopoverTest, SteppingAwayAndBack) {
  sitAs(kRead);
  openByClick();
  fake.user.click(q(".session-presence__dot"));
  NodeId menu = q(".session-presence-menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(fake.dom.parentOf(menu), stage) << "outside the popover";
  EXPECT_EQ(fake.dom.getAttribute(q(".session-presence__dot"), "aria-expanded"), "true");
  fake.user.press("Escape");
  EXPECT_FALSE(q(".session-presence-menu"));
  EXPECT_TRUE(popover->isOpen()) << "Escape closes the menu first";

  fake.user.click(q(".session-presence__dot"));
  std::vector<NodeId> items = all(".session-presence-menu__item");
  ASSERT_EQ(items.size(), 2u);
  // One choice does four things: it publishes away, closes the popover, removes the menu and shows
  // the overlay. The menu sits outside the popover, yet pressing in it still has to count as a
  // choice.
  fake.user.click(items[1]);
  EXPECT_EQ(presences, std::vector<PresenceState>{PresenceState::Away});
  EXPECT_FALSE(popover->isOpen());
  EXPECT_FALSE(q(".session-presence-menu"));
  EXPECT_FALSE(fake.dom.getAttribute(q(".session-away"), "hidden"));
  EXPECT_EQ(fake.dom.visibleText(q(".session-away__title")), "Currently away");
  EXPECT_EQ(fake.dom.getAttribute(q(".session-away__portrait"), "aria-label"), "Wren <b> is currently away");
  EXPECT_FALSE(q(".session-away b")) << "the name is text";
  NodeId back = q(".session-away__return");
  EXPECT_EQ(fake.dom.activeElement(), back);
  EXPECT_EQ(chipLabel(), "Read: Currently away; open your session");
  fake.user.press("Tab");
  EXPECT_EQ(fake.dom.activeElement(), back) << "the overlay keeps the focus";
  fake.user.click(chip());
  EXPECT_FALSE(popover->isOpen()) << "nothing opens while away";

  // While away, Escape means coming back, so it publishes here and does more than hide the
  // overlay.
  fake.user.press("Escape");
  EXPECT_EQ(presences, (std::vector<PresenceState>{PresenceState::Away, PresenceState::Here}));
  EXPECT_TRUE(fake.dom.getAttribute(q(".session-away"), "hidden"));
  // The overlay's container stays in the room, hidden, but its content is taken out.
  EXPECT_FALSE(q(".session-away__glass"));

  // Hovering the presence control opens the menu after 220 ms; "I’m back" from the overlay.
  openByClick();
  fake.user.hover(q(".session-presence__dot"));
  // 219 ms and then 1 ms pin the opening to kPresenceMenuOpenDelayMs.
  fake.user.advance(219);
  EXPECT_FALSE(q(".session-presence-menu"));
  fake.user.advance(1);
  ASSERT_TRUE(q(".session-presence-menu"));
  fake.user.click(all(".session-presence-menu__item")[1]);
  fake.user.click(q(".session-away__return"));
  EXPECT_EQ(presences.back(), PresenceState::Here);
}

TEST_F(SessionPopoverTest, LateEchoesOfWhatTheUserChoseUndoNothing) {
  sitAs(kRead);
  openByClick();
  fake.user.click(kindButton("work"));  // published: work, no plan yet
  fake.user.type("slides\n");           // published: working on slides
  ASSERT_EQ(published.size(), 2u);
  fake.user.click(addButton());
  fake.user.type("char");
  // The room hears the service confirm the first, then the second.
  popover->setActivity(published[0]);
  popover->setActivity(published[1]);
  EXPECT_EQ(chipLabel(), "Work: slides; open your session");
  NodeId draft = q(".intention-step--session-draft .intention-step__input");
  ASSERT_TRUE(draft) << "the step being typed is still open";
  EXPECT_EQ(fake.dom.value(draft), "char");
  EXPECT_EQ(fake.dom.activeElement(), draft);
  EXPECT_EQ(published.size(), 2u);
  // A change that did not come from here is taken.
  popover->setActivity(Activity{ActivityKind::Here, ActivitySource::Auto});
  EXPECT_EQ(chipLabel(), "Just here: Just here; open your session");

  // Away and straight back: the echo of away does not bring the overlay back.
  fake.user.click(chip());
  fake.user.click(q(".session-presence__dot"));
  fake.user.click(all(".session-presence-menu__item")[1]);
  fake.user.click(q(".session-away__return"));
  // Away and here were both sent, and this confirms the first. The user is already back, so the
  // presence stays here.
  popover->setPresence(PresenceState::Away);
  EXPECT_EQ(popover->presence(), PresenceState::Here);
  EXPECT_TRUE(fake.dom.getAttribute(q(".session-away"), "hidden"));
  popover->setPresence(PresenceState::Here);
  // The same value as the late echo above, but both sent presences have been confirmed by now, so
  // it is taken.
  popover->setPresence(PresenceState::Away);  // now it is news: someone else set it
  EXPECT_EQ(popover->presence(), PresenceState::Away);
}

TEST_F(SessionPopoverTest, APauseFromTheServiceOffersResumeAndAway) {
  sitAs(kWork, Outline{{{"slides", {}}}});
  popover->setPresence(PresenceState::Pause);
  // The pause came from the room, so it is shown but not published back.
  EXPECT_TRUE(presences.empty());
  EXPECT_EQ(chipLabel(), "Work: Taking a pause; open your session");
  openByClick();
  // During a pause the plan editor and the presence control give way to two actions, Resume and
  // away. Resuming brings the editor back.
  EXPECT_FALSE(q(".intention-editor"));
  EXPECT_FALSE(q(".session-presence"));
  std::vector<NodeId> actions = all(".session-presence-actions .session-action");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(fake.dom.visibleText(actions[0]), "Resume");
  EXPECT_EQ(fake.dom.visibleText(actions[1]), "I’m away");
  fake.user.click(actions[0]);
  EXPECT_EQ(presences, std::vector<PresenceState>{PresenceState::Here});
  EXPECT_TRUE(q(".intention-editor"));

  // Standing up ends it all: here again, closed.
  popover->setPresence(PresenceState::Away);
  // Presence belongs to the seat: standing up resets it to here and clears the overlay, though
  // nobody pressed return.
  popover->setSeated(false);
  EXPECT_EQ(popover->presence(), PresenceState::Here);
  EXPECT_TRUE(fake.dom.getAttribute(q(".session-away"), "hidden"));
}

TEST_F(SessionPopoverTest, DestroyLeavesNothing) {
  sitAs(kWork, Outline{{{"slides", {"charts"}}}});
  openByClick();
  // These steps leave as much unfinished as possible before destroy: a menu that was opened, hover
  // timers and a draft with uncommitted text.
  fake.user.click(q(".session-presence__dot"));
  fake.user.hover(q(".session-presence__dot"));
  fake.user.click(q(".intention-entry__decompose"));
  fake.user.type("draft");
  popover->destroy();
  popover->setSeated(false);  // later calls do nothing
  EXPECT_FALSE(q("#session-popover"));
  EXPECT_FALSE(q(".session-away"));
  EXPECT_FALSE(q(".session-presence-menu"));
  // The destructor runs after destroy() has already cleaned up, so the clean-up must bear being
  // reached twice. The popover goes before the bar it points to.
  popover.reset();
  bar.reset();
  // Detached nodes count as live until they are collected, so without this the comparison with
  // baseNodes would mean nothing.
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), baseNodes);
  EXPECT_EQ(fake.dom.listenerCount(), baseListeners);
  // A timer left behind would later call into a popover that is gone.
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  // Counts uses of handles to nodes that no longer exist, which catches clean-up done in the wrong
  // order even when no node or listener is left over.
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace
}  // namespace lanternby
