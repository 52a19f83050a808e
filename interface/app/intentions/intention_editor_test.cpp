// The seat question's plan editor, driven by keys and clicks on the fake DOM.
#include "intention_editor.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::intentions {
namespace {

// Drives a mounted editor through the fake user and finds its parts by class, as they stand in the
// page.
class IntentionEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_panel = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), m_panel);
    // The garbage is collected before the count, and both baselines are taken before the editor
    // exists, so DestroyLeavesNothing measures the editor alone.
    m_baseNodes = (fake.dom.collectGarbage(), fake.dom.liveNodeCount());
    m_baseListeners = fake.dom.listenerCount();
    editor = std::make_unique<IntentionEditor>(
        fake.platform(), IntentionEditor::Options{"side project", "What are you working on?", "working on"});
    editor->mount(ui::Element(fake.dom, m_panel));
  }

  NodeId intention() { return fake.dom.querySelector(m_panel, ".intention-entry__input"); }
  // Queried anew on each call, in page order, so an index means the row's present place and not
  // the order in which rows were added.
  std::vector<NodeId> steps() { return fake.dom.querySelectorAll(m_panel, ".intention-step__input"); }
  NodeId addButton() { return fake.dom.querySelector(m_panel, ".intention-entry__decompose"); }
  bool addShown() { return !fake.dom.getAttribute(addButton(), "hidden"); }

  FakePlatform fake;
  std::unique_ptr<IntentionEditor> editor;
  NodeId m_panel = 0;
  std::size_t m_baseNodes = 0, m_baseListeners = 0;
};

TEST_F(IntentionEditorTest, BuildsAnOutlineFromTheIntentionAndItsSteps) {
  EXPECT_EQ(fake.dom.getAttribute(intention(), "placeholder"), "side project");
  EXPECT_EQ(fake.dom.getAttribute(intention(), "aria-label"), "What are you working on?");
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(m_panel, ".intention-entry__prefix")), "working on");
  EXPECT_TRUE(editor->value().items.empty());
  EXPECT_FALSE(addShown());

  editor->focus();
  // The stray spaces test the cleaning: the label and the outline both show "the thesis".
  fake.user.type("  the   thesis ");
  EXPECT_TRUE(fake.dom.hasClass(editor->node().id(), "intention-entry--formed"));
  ASSERT_TRUE(addShown());
  fake.user.click(addButton());
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(fake.dom.activeElement(), steps()[0]);
  EXPECT_EQ(fake.dom.getAttribute(steps()[0], "aria-label"), "Add below the thesis");
  EXPECT_FALSE(addShown()) << "an empty step row hides the add button";

  fake.user.type("outline\n");  // Enter with text opens the next row
  ASSERT_EQ(steps().size(), 2u);
  EXPECT_EQ(fake.dom.activeElement(), steps()[1]);
  fake.user.press("Enter");  // an empty row opens nothing
  EXPECT_EQ(steps().size(), 2u);
  // The second row now holds text, but only spaces, so value() must drop it after cleaning.
  fake.user.type("   ");

  Outline outline = editor->value();
  ASSERT_EQ(outline.items.size(), 1u);
  EXPECT_EQ(outline.items[0].text, "the thesis");
  EXPECT_EQ(outline.items[0].steps, std::vector<std::string>{"outline"}) << "blank steps are left out";
}

TEST_F(IntentionEditorTest, StepsWithoutAnIntentionAreNoPlan) {
  editor->focus();
  // A single letter, so that one Backspace later empties the intention.
  fake.user.type("x");
  fake.user.click(addButton());
  fake.user.type("a step");
  // Clearing the intention keeps the rows but the value has no item.
  fake.dom.focus(intention());
  fake.user.press("Backspace");
  EXPECT_TRUE(editor->value().items.empty());
  // The label follows the intention back to its fallback, because refresh() relabels the existing
  // rows on each input.
  EXPECT_EQ(fake.dom.getAttribute(steps()[0], "aria-label"), "Add below this item");
}

TEST_F(IntentionEditorTest, RemovingStepsMovesTheFocusUpOrToTheIntention) {
  editor->focus();
  fake.user.type("plan\n");
  ASSERT_EQ(steps().size(), 0u) << "the intention's Enter belongs to the question around it";
  fake.user.click(addButton());
  // Each Enter opens a row below: "first", "second" and an empty third one.
  fake.user.type("first\nsecond\n");
  ASSERT_EQ(steps().size(), 3u);
  fake.user.press("Backspace");  // the empty third row goes, the focus goes up
  ASSERT_EQ(steps().size(), 2u);
  EXPECT_EQ(fake.dom.activeElement(), steps()[1]);

  // Unlike Backspace, the remove button sends the focus to the intention, whichever row goes.
  fake.user.click(fake.dom.querySelectorAll(m_panel, ".intention-step__remove")[0]);
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(fake.dom.value(steps()[0]), "second");
  EXPECT_EQ(fake.dom.activeElement(), intention());
}

TEST_F(IntentionEditorTest, KeysItHandlesStopAtTheEditorAndOthersReachTheQuestion) {
  std::vector<std::string> reached;
  // The listener sits on the panel around the editor, where the question would listen. The
  // registration is kept in a variable so that it lasts through the test.
  auto off = fake.dom.listen(m_panel, "keydown", [&](DomEvent& event) { reached.push_back(event.key); });
  editor->focus();
  fake.user.type("plan");
  fake.user.press("Enter");
  fake.user.click(addButton());
  fake.user.type("a");
  fake.user.press("Enter");      // opens the next row: the editor's
  fake.user.press("Backspace");  // removes the empty row: the editor's
  fake.user.press("Escape");
  // The first Enter was pressed in the intention, so it gets through. The second Enter and the
  // Backspace were pressed in steps and are missing, while Escape passes.
  EXPECT_EQ(reached, (std::vector<std::string>{"p", "l", "a", "n", "Enter", "a", "Escape"}));
}

TEST_F(IntentionEditorTest, UpAndDownMoveBetweenRowsKeepingTheColumn) {
  editor->focus();
  fake.user.type("plan");
  fake.user.click(addButton());
  fake.user.type("outline\nab");
  ASSERT_EQ(steps().size(), 2u);
  // Caret at column 1 of "ab"; moving up keeps column 1 in "outline".
  fake.dom.setSelection(steps()[1], 1, 1);
  fake.user.press("ArrowUp");
  EXPECT_EQ(fake.dom.activeElement(), steps()[0]);
  EXPECT_EQ(fake.dom.selection(steps()[0]), (std::pair{1, 1}));
  // Column 7 is the end of "outline", but "ab" has only 2 characters, so the caret stops at 2.
  fake.dom.setSelection(steps()[0], 7, 7);
  fake.user.press("ArrowDown");
  EXPECT_EQ(fake.dom.selection(steps()[1]), (std::pair{2, 2})) << "a shorter text puts the caret at its end";
  fake.user.press("ArrowDown");  // the last row keeps the focus
  EXPECT_EQ(fake.dom.activeElement(), steps()[1]);
  fake.user.press("ArrowUp", {.shift = true});  // with a modifier it is the field's own key
  EXPECT_EQ(fake.dom.activeElement(), steps()[1]);
}

TEST_F(IntentionEditorTest, AtMostEightSteps) {
  editor->focus();
  fake.user.type("plan");
  fake.user.click(addButton());
  // The click opened the first row and seven Enters bring the count to 8. The eighth Enter adds
  // nothing, so the ninth "s" lands in the last row. No row is blank at the end, so it is the
  // limit that hides the add button.
  for (int i = 0; i < 9; ++i) fake.user.type("s\n");
  EXPECT_EQ(steps().size(), kMaxSteps);
  EXPECT_FALSE(addShown());
  EXPECT_EQ(editor->value().items[0].steps.size(), kMaxSteps);
}

// A step row is open when the editor goes, so its nodes and listeners must go as well as the
// editor's own. The last two checks catch a timer left running and the use of a node already
// removed.
TEST_F(IntentionEditorTest, DestroyLeavesNothing) {
  editor->focus();
  fake.user.type("plan");
  fake.user.click(addButton());
  fake.user.type("step");
  editor.reset();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), m_baseNodes);
  EXPECT_EQ(fake.dom.listenerCount(), m_baseListeners);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace
}  // namespace lanternby::intentions
