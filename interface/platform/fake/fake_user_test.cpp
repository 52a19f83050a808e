/*
 * Plays user actions on a small DOM tree and checks the events, focus, field values and scroll
 * positions they cause. Each test builds its tree with element(), attaches listeners that mostly
 * append names to log, acts through user, then compares the log or the DOM state. The log is not
 * cleared within a test, so a later expectation also covers what earlier actions left in it. Tests
 * share nothing, since googletest constructs a new fixture for each one.
 */
#include "fake_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanternby {
namespace {

class FakeUserTest : public ::testing::Test {
 protected:
  // A parent of 0 means the body. Nodes are appended in call order, so the order of the calls is
  // the document order that the Tab test depends on.
  NodeId element(std::string_view tag, NodeId parent = 0,
                 std::vector<std::pair<std::string, std::string>> attributes = {}) {
    NodeId node = dom.createElement(tag);
    for (const auto& [name, value] : attributes) dom.setAttribute(node, name, value);
    dom.appendChild(parent ? parent : dom.body(), node);
    return node;
  }
  // The lambda keeps the bare type pointer, so pass string literals, which outlive the listener;
  // label is copied. With the label "card:" a pointerenter is logged as "card:pointerenter".
  void record(NodeId node, std::initializer_list<const char*> types, std::string label = {}) {
    for (const char* type : types)
      owned += dom.listen(node, type, [this, type, label](DomEvent&) { log.push_back(label + type); });
  }

  // Declaration order matters: dom takes the loop's address and user refers to both, so they must
  // be constructed after it. Members are destroyed in reverse, so owned goes while dom still
  // exists.
  FakeLoop loop;
  FakeDom dom{&loop};
  FakeUser user{dom, loop};
  std::vector<std::string> log;
  Registrations owned;
};

TEST_F(FakeUserTest, ClickFiresTheBrowserSequenceAndMovesFocus) {
  NodeId field = element("input");
  NodeId button = element("button");
  // Left edge 10 and width 100 put the centre at 10 + 100 / 2 = 60, the clientX expected below.
  dom.setRect(button, {10, 20, 100, 40});
  dom.focus(field);
  record(button, {"pointerdown", "mousedown", "focus", "pointerup", "mouseup", "click"});
  double x = 0;
  owned += dom.listen(button, "click", [&](DomEvent& e) { x = e.clientX; });
  user.click(button);
  EXPECT_EQ(log, (std::vector<std::string>{"pointerdown", "mousedown", "focus", "pointerup", "mouseup", "click"}));
  EXPECT_EQ(x, 60);  // the centre of its rectangle
  EXPECT_EQ(dom.activeElement(), button);

  NodeId plain = element("div");
  user.click(plain);  // nothing focusable under the pointer: focus leaves the button
  EXPECT_EQ(dom.activeElement(), dom.body());
}

TEST_F(FakeUserTest, CancellingPointerdownOrMousedownKeepsTheFocus) {
  NodeId field = element("textarea");
  NodeId chip = element("button");
  dom.focus(field);
  // Registered by id rather than through owned because it has to be removed halfway, before the
  // mousedown case is tried on its own.
  ListenerId guard = dom.addListener(chip, "pointerdown", [](DomEvent& e) { e.preventDefault(); });
  record(chip, {"mousedown", "click"});
  user.click(chip);
  EXPECT_EQ(dom.activeElement(), field);
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));  // no mouse events, but the click comes

  dom.removeListener(guard);
  // With the guard gone, mousedown reaches the button again, so this cancellation alone must now
  // keep the focus in the field.
  owned += dom.listen(chip, "mousedown", [](DomEvent& e) { e.preventDefault(); });
  user.click(chip);
  EXPECT_EQ(dom.activeElement(), field);
}

TEST_F(FakeUserTest, DisabledControlsGetNoClick) {
  NodeId button = element("button", 0, {{"disabled", ""}});
  record(button, {"pointerdown", "mousedown", "click"});
  user.click(button);
  EXPECT_EQ(log, (std::vector<std::string>{"pointerdown"}));
}

TEST_F(FakeUserTest, CheckboxesToggleUnlessTheClickIsCancelled) {
  NodeId box = element("input", 0, {{"type", "checkbox"}});
  bool checkedDuringClick = false;
  record(box, {"input", "change"});
  // Reads the state while the click is being dispatched, which tells a toggle made before the
  // event from one made after it.
  owned += dom.listen(box, "click", [&](DomEvent&) { checkedDuringClick = dom.checked(box); });
  user.click(box);
  EXPECT_TRUE(checkedDuringClick);  // toggled before the click is dispatched
  EXPECT_TRUE(dom.checked(box));
  EXPECT_EQ(log, (std::vector<std::string>{"input", "change"}));

  // The box starts this click checked, so it is unchecked for the dispatch and then restored. The
  // log staying at two entries shows that a cancelled click sends neither input nor change.
  owned += dom.listen(box, "click", [](DomEvent& e) { e.preventDefault(); });
  user.click(box);
  EXPECT_TRUE(dom.checked(box));  // the toggle was undone
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(FakeUserTest, SubmitButtonsLabelsAndEnterSubmit) {
  NodeId form = element("form");
  NodeId field = element("input", form);
  NodeId send = element("button", form);
  // The send button has no type attribute and submits, as in HTML, while type="button" does not;
  // clicking both therefore leaves the count at 1.
  NodeId plain = element("button", form, {{"type", "button"}});
  int submits = 0;
  owned += dom.listen(form, "submit", [&](DomEvent& e) {
    ++submits;
    e.preventDefault();
  });
  user.click(send);
  user.click(plain);
  EXPECT_EQ(submits, 1);
  user.typeInto(field, "hi");
  user.press("Enter");
  EXPECT_EQ(submits, 2);
  user.press("Enter", {.isComposing = true});  // committing a composition does not submit
  EXPECT_EQ(submits, 2);

  NodeId label = element("label");
  NodeId caption = element("span", label);
  NodeId file = element("input", label, {{"type", "checkbox"}});
  // The click lands on the span, which is not focusable itself. The enclosing label passes it on
  // to its checkbox, which is both toggled and focused.
  user.click(caption);
  EXPECT_TRUE(dom.checked(file));
  EXPECT_EQ(dom.activeElement(), file);
}

TEST_F(FakeUserTest, TypingEditsTheFieldWithInputEvents) {
  NodeId field = element("textarea", 0, {{"maxlength", "6"}});
  std::vector<std::string> values;
  // Stores the value as seen inside the input event, proving that the edit is already applied when
  // listeners run.
  owned += dom.listen(field, "input", [&](DomEvent&) { values.push_back(dom.value(field)); });
  record(field, {"keydown", "keyup"});
  user.typeInto(field, "ab");
  EXPECT_EQ(log, (std::vector<std::string>{"keydown", "keyup", "keydown", "keyup"}));
  EXPECT_EQ(values, (std::vector<std::string>{"a", "ab"}));

  // Puts the caret between a and b, so the typed text goes in the middle and b still counts
  // towards the limit.
  dom.setSelection(field, 1, 1);
  // Lengths run from 2 for "ab" to 4 with the emoji, 5 with the line break and 6 with x, where the
  // limit stops further input.
  user.type("🙂\nxyz");  // the emoji counts two: the limit of six leaves no room for y and z
  EXPECT_EQ(dom.value(field), "a🙂\nxb");
  // Offsets count UTF-16 units: a is 1, the emoji 2, the line break 1 and x 1, so the caret stands
  // at 5.
  EXPECT_EQ(dom.selection(field), (std::pair{5, 5}));
  // The caret goes from 5 to 4 as x is deleted, to 3 with the arrow, then to 1, because the
  // emoji's two units are removed together.
  user.press("Backspace");  // deletes the x before the caret
  user.press("ArrowLeft");  // over the line break
  user.press("Backspace");  // deletes the emoji as one character
  EXPECT_EQ(dom.value(field), "a\nb");
  EXPECT_EQ(dom.selection(field), (std::pair{1, 1}));
  // The caret is at 1, just before the line break. End has to go to the end of the whole value;
  // stopping at the end of the line would let Delete join the two lines.
  user.press("End");
  user.press("Delete");  // nothing after the caret
  EXPECT_EQ(dom.value(field), "a\nb");
}

TEST_F(FakeUserTest, CancelledKeydownsDoNotEdit) {
  NodeId field = element("input");
  owned += dom.listen(field, "keydown", [](DomEvent& e) {
    if (e.key == "x") e.preventDefault();
  });
  user.typeInto(field, "axb");
  EXPECT_EQ(dom.value(field), "ab");
}

TEST_F(FakeUserTest, TabMovesFocusInOrderUnlessPrevented) {
  NodeId a = element("button");
  NodeId b = element("input");
  // In HTML a link is focusable only with an href, so the attribute is needed to make this a tab
  // stop.
  NodeId c = element("a", 0, {{"href", "#"}});
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), a);
  user.press("Tab");
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), c);
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), a);  // wraps around
  user.press("Tab", {.shift = true});
  EXPECT_EQ(dom.activeElement(), c);

  // From an element Tab does not visit, Tab continues from its place in the document.
  NodeId between = element("div", 0, {{"tabindex", "-1"}});
  // It was appended last; moving it gives the order a, between, b, c, so Tab must reach b and
  // Shift+Tab must reach a.
  dom.insertBefore(dom.body(), between, b);
  dom.focus(between);
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), b);
  dom.focus(between);
  user.press("Tab", {.shift = true});
  EXPECT_EQ(dom.activeElement(), a);

  // A focus trap keeps Tab inside itself.
  owned += dom.listen(kDocumentTarget, "keydown",
                      [&](DomEvent& e) {
                        if (e.key != "Tab") return;
                        // Cancelling stops the default move, leaving the focus where the handler
                        // puts it. The first Tab goes from a to b; the second starts on b and
                        // would go on to c if the default still ran.
                        e.preventDefault();
                        dom.focus(b);
                      },
                      {.capture = true});
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), b);
  user.press("Tab");
  EXPECT_EQ(dom.activeElement(), b);
}

TEST_F(FakeUserTest, KeyboardActivatesButtons) {
  NodeId button = element("button", 0, {{"type", "button"}});
  int clicks = 0;
  // Starts at 0 so that the -1 checked below can only have come from the event.
  int pointerId = 0;
  owned += dom.listen(button, "click", [&](DomEvent& e) {
    ++clicks;
    pointerId = e.pointerId;
  });
  dom.focus(button);
  user.press("Enter");
  // Enter clicks on keydown and Space on keyup; press() sends both halves, so each key adds
  // exactly one click.
  user.press(" ");
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(pointerId, -1);  // a keyboard click
  EXPECT_EQ(dom.activeElement(), button);
}

TEST_F(FakeUserTest, PointerCaptureRetargetsUntilRelease) {
  NodeId handle = element("div");
  NodeId elsewhere = element("div");
  // Capture is taken inside the handler with the event's own pointer id, so it is in force before
  // the next move.
  owned += dom.listen(handle, "pointerdown", [&](DomEvent& e) { dom.setPointerCapture(handle, e.pointerId); });
  record(handle, {"pointermove", "pointerup", "lostpointercapture"}, "handle:");
  record(elsewhere, {"pointermove", "pointerup"}, "elsewhere:");
  FakeUser::Pointer far;
  far.x = 500;
  far.y = 10;
  user.pointerDown(handle);
  user.pointerMove(elsewhere, far);
  // Aimed at the other element but delivered to the handle. It also ends the capture, which is why
  // the following move reaches elsewhere.
  user.pointerUp(elsewhere);
  user.pointerMove(elsewhere);
  EXPECT_EQ(log, (std::vector<std::string>{"handle:pointermove", "handle:pointerup", "handle:lostpointercapture",
                                           "elsewhere:pointermove"}));
  EXPECT_EQ(dom.pointerCaptureTarget(1), 0u);
}

TEST_F(FakeUserTest, HoverEntersAndLeavesAncestors) {
  NodeId card = element("div");
  NodeId first = element("button", card);
  NodeId second = element("button", card);
  record(card, {"pointerenter", "pointerleave"}, "card:");
  record(first, {"pointerenter", "pointerleave"}, "first:");
  // Only entering is recorded here, so the final hover(0) leaves this button without a log entry
  // and shows just the card's leave.
  record(second, {"pointerenter"}, "second:");
  user.hover(first);
  user.hover(second);  // stays inside the card: no card events
  user.hover(0);
  EXPECT_EQ(log, (std::vector<std::string>{"card:pointerenter", "first:pointerenter", "first:pointerleave",
                                           "second:pointerenter", "card:pointerleave"}));
}

TEST_F(FakeUserTest, WheelScrollsUnlessCancelled) {
  NodeId feed = element("div");
  NodeId row = element("p", feed);
  dom.setScrollExtent(feed, 2000, 300, 500, 300);
  // The wheel turns over the row, but its ancestor feed scrolls. Delta mode 1 counts in lines, and
  // 3 lines giving 48 means 16 pixels a line.
  EXPECT_TRUE(user.wheel(row, 0, 3, 1));  // three lines
  EXPECT_EQ(dom.scrollState(feed).top, 48);
  // The listener sits on the feed while the event is fired at the row, so the cancellation depends
  // on wheel bubbling.
  owned += dom.listen(feed, "wheel", [](DomEvent& e) { e.preventDefault(); });
  EXPECT_FALSE(user.wheel(row, 0, 100));
  EXPECT_EQ(dom.scrollState(feed).top, 48);
}

}  // namespace
}  // namespace lanternby
