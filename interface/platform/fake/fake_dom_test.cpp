/*
 * Pins down how FakeDom behaves where browser rules are easy to get wrong: event order, focus,
 * tree edits, attributes and styles, form state, handle lifetime, animations, scrolling and font
 * waits. The fixture ties the DOM to a FakeLoop, and tests move time and queued tasks on with
 * advance and runTasks. Handlers write to a shared log whose exact contents are then compared, so
 * a missing, extra or misplaced call fails the test. Refused edits and uses of dead handles are
 * checked through error counters.
 */
#include "fake_dom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fake_loop.h"
#include "interface/core/ui/view.h"

namespace lanternby {
namespace {

DomEvent eventOf(std::string type, bool cancelable = true) {
  DomEvent event;
  event.type = std::move(type);
  event.cancelable = cancelable;
  return event;
}

class FakeDomTest : public ::testing::Test {
 protected:
  // Creates the node, sets its id if one is given, and attaches it last in the parent. A parent of
  // 0 means body, so a test that needs a detached node calls createElement itself.
  NodeId element(std::string_view tag, NodeId parent = 0, std::string_view id = {}) {
    NodeId node = dom.createElement(tag);
    if (!id.empty()) dom.setAttribute(node, "id", id);
    dom.appendChild(parent ? parent : dom.body(), node);
    return node;
  }
  // The label is captured by value because the handler outlives this call. The phase names are
  // indexed by the numeric value of the event's phase, so their order must follow that enum.
  EventHandler note(std::string label) {
    return [this, label](DomEvent& event) {
      static const char* kPhase[] = {"none", "capture", "target", "bubble"};
      log.push_back(label + ":" + kPhase[static_cast<int>(event.phase)]);
    };
  }

  FakeLoop loop;
  // Takes the address of loop, which therefore has to be declared first.
  FakeDom dom{&loop};
  std::vector<std::string> log;
  // Declared last so that it is destroyed first: the registrations go while the DOM, and the log
  // their handlers write to, still exist.
  Registrations owned;
};

TEST_F(FakeDomTest, DispatchRunsCaptureTargetThenBubbleAlongTheWholePath) {
  NodeId outer = element("div");
  NodeId inner = element("button", outer);
  owned += dom.listen(kWindowTarget, "click", note("window-capture"), {.capture = true});
  owned += dom.listen(kWindowTarget, "click", note("window"));
  owned += dom.listen(kDocumentTarget, "click", note("document"));
  owned += dom.listen(outer, "click", note("outer"));
  // Registered after the bubble listener on the same node, yet expected before it in the log: the
  // phase decides the order, not the time of registration.
  owned += dom.listen(outer, "click", note("outer-capture"), {.capture = true});
  owned += dom.listen(inner, "click", note("inner"));
  owned += dom.listen(inner, "click", note("inner-capture"), {.capture = true});  // capture first at the target
  // Must leave no trace in the log, as its type differs from the one dispatched.
  owned += dom.listen(inner, "keydown", note("other type"));
  DomEvent event;
  event.type = "click";
  dom.dispatchEvent(inner, event);
  EXPECT_EQ(log, (std::vector<std::string>{"window-capture:capture", "outer-capture:capture", "inner-capture:target",
                                           "inner:target", "outer:bubble", "document:bubble", "window:bubble"}));
  // The event is updated in place. Its target outlasts the dispatch, while currentTarget is reset
  // once no listener is running.
  EXPECT_EQ(event.target, inner);
  EXPECT_EQ(event.currentTarget, 0u);

  log.clear();
  // Assigning a fresh event clears the target left by the first dispatch. Without bubbling the
  // capture walk from the window still runs, and the path ends at the target.
  dom.dispatchEvent(inner, event = eventOf("click"), /*bubbles=*/false);
  EXPECT_EQ(log, (std::vector<std::string>{"window-capture:capture", "outer-capture:capture", "inner-capture:target",
                                           "inner:target"}));
}

// Compares the two ways to stop. The plain one lets the remaining listeners of the current node
// finish; the immediate one cuts those off as well.
TEST_F(FakeDomTest, PropagationStops) {
  NodeId outer = element("div");
  NodeId inner = element("span", outer);
  owned += dom.listen(inner, "click", [&](DomEvent& e) {
    log.push_back("first");
    e.stopPropagation();
  });
  owned += dom.listen(inner, "click", note("second"));  // same target: still runs
  owned += dom.listen(outer, "click", note("outer"));
  dom.dispatch(inner, eventOf("click"));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second:target"}));

  log.clear();
  // Removes the listeners of the first half, so the second log comes from the new ones alone.
  owned.clear();
  owned += dom.listen(outer, "click",
                      [&](DomEvent& e) {
                        log.push_back("capture");
                        e.stopImmediatePropagation();
                      },
                      {.capture = true});
  owned += dom.listen(outer, "click", note("capture-2"), {.capture = true});
  owned += dom.listen(inner, "click", note("inner"));
  dom.dispatch(inner, eventOf("click"));
  // Stopping in the capture phase at outer keeps the event from its second capture listener and
  // from the target itself.
  EXPECT_EQ(log, (std::vector<std::string>{"capture"}));
}

TEST_F(FakeDomTest, PreventDefaultIsIgnoredWhenPassiveOrNotCancelable) {
  NodeId node = element("div");
  owned += dom.listen(node, "wheel", [](DomEvent& e) { e.preventDefault(); }, {.passive = true});
  EXPECT_FALSE(dom.dispatch(node, eventOf("wheel")).defaultPrevented);
  // Joins the passive listener on the same node, so the changed result is due to this one.
  owned += dom.listen(node, "wheel", [](DomEvent& e) { e.preventDefault(); });
  EXPECT_TRUE(dom.dispatch(node, eventOf("wheel")).defaultPrevented);
  owned += dom.listen(node, "focus", [](DomEvent& e) { e.preventDefault(); });
  // Here the listener is not passive; the false argument makes the event not cancelable, which
  // alone is enough to void the call.
  EXPECT_FALSE(dom.dispatch(node, eventOf("focus", false)).defaultPrevented);
}

TEST_F(FakeDomTest, ListenersChangedDuringDispatchBehaveAsInBrowsers) {
  NodeId outer = element("div");
  NodeId inner = element("span", outer);
  // Captured by reference and filled in after the first listener is added, but before the dispatch
  // in which that listener reads it.
  ListenerId second = 0;
  dom.addListener(inner, "click", [&](DomEvent&) {
    log.push_back("first");
    dom.removeListener(second);                      // removed before its turn: does not run
    dom.addListener(inner, "click", note("added"));  // added meanwhile: waits for the next event
    dom.removeNode(outer);                           // the path was fixed when dispatch began
  });
  second = dom.addListener(inner, "click", note("second"));
  dom.addListener(outer, "click", note("outer"));
  dom.dispatch(inner, eventOf("click"));
  // Three rules show in this log: "second" is missing because it was removed in time, "added"
  // because it came too late, and "outer" still runs although its node has left the document.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "outer:bubble"}));
  EXPECT_FALSE(dom.isConnected(inner));
}

TEST_F(FakeDomTest, OnceListenersRunOnceEvenWhenTheyDispatchAgain) {
  NodeId node = element("div");
  int calls = 0;
  dom.addListener(node, "ping",
                  [&](DomEvent&) {
                    ++calls;
                    // Ends because the once listener is taken off before its handler runs. If it
                    // were removed afterwards, this call would recurse without end.
                    dom.dispatch(node, eventOf("ping"));  // re-entrant dispatch does not see the once listener
                  },
                  {.once = true});
  dom.dispatch(node, eventOf("ping"));
  dom.dispatch(node, eventOf("ping"));
  EXPECT_EQ(calls, 1);
  // The listener is gone for good, not merely skipped.
  EXPECT_EQ(dom.listenerCount(node), 0u);
}

TEST_F(FakeDomTest, CustomEventsCarryTheirDetailToWindowListeners) {
  std::string detail;
  owned += dom.listen(kWindowTarget, "lanternby-update-prompt-readiness", [&](DomEvent& e) {
    detail = e.detailJson;
    e.preventDefault();
  });
  // The detail travels as JSON text and arrives unchanged, so handlers parse it themselves.
  dom.dispatchCustomEvent(kWindowTarget, "lanternby-update-prompt-readiness", R"({"ready":true,"blockers":[]})");
  EXPECT_EQ(detail, R"({"ready":true,"blockers":[]})");
  NodeId node = element("div");
  dom.dispatchCustomEvent(node, "lanternby-update-prompt-readiness", "");  // bubbles to the window
  // An empty detail is delivered as the JSON text null, which matches the default detail of a
  // browser's CustomEvent.
  EXPECT_EQ(detail, "null");
}

TEST_F(FakeDomTest, FocusEventsComeInBrowserOrder) {
  NodeId form = element("form");
  NodeId first = element("input", form);
  NodeId second = element("button", form);
  // Puts all four focus event types on both nodes. The loop variables are captured by value since
  // they change on each turn, whereas the log and handles are shared by reference.
  for (NodeId node : {first, second})
    for (const char* type : {"focus", "blur", "focusin", "focusout"})
      owned += dom.listen(node, type, [&, node, type](DomEvent& e) {
        // Builds entries of the form type@node<related. The suffix " active=body" is added if no
        // element holds focus at the time of the call.
        log.push_back(std::string(type) + (node == first ? "@first" : "@second") +
                      (e.relatedTarget == first    ? "<first"
                       : e.relatedTarget == second ? "<second"
                                                   : "") +
                      (dom.activeElement() == dom.body() ? " active=body" : ""));
      });
  int bubbled = 0;
  owned += dom.listen(form, "focusin", [&](DomEvent&) { ++bubbled; });
  owned += dom.listen(form, "focus", [&](DomEvent&) { ++bubbled; });  // focus does not bubble

  EXPECT_EQ(dom.activeElement(), dom.body());
  dom.focus(first);
  dom.focus(second);
  // The first focus has no related node. Moving on gives blur and focusout on the old node, while
  // body is the active element, and then focus and focusin on the new one, each naming the other
  // node.
  EXPECT_EQ(log, (std::vector<std::string>{"focus@first", "focusin@first", "blur@first<second active=body",
                                           "focusout@first<second active=body", "focus@second<first",
                                           "focusin@second<first"}));
  EXPECT_EQ(dom.activeElement(), second);
  // One focusin for each of the two moves; the focus listener on the form adds nothing.
  EXPECT_EQ(bubbled, 2);
  dom.focus(second);  // already focused: nothing
  // Still the six entries from before, so focusing the active element again fires no events.
  EXPECT_EQ(log.size(), 6u);
}

TEST_F(FakeDomTest, OnlyFocusableElementsTakeFocus) {
  NodeId plain = element("div");
  NodeId tabbable = element("div");
  dom.setAttribute(tabbable, "tabindex", "-1");
  NodeId disabled = element("button");
  dom.setAttribute(disabled, "disabled", "");
  NodeId link = element("a");
  NodeId inertBox = element("section");
  dom.setAttribute(inertBox, "inert", "");
  NodeId inertButton = element("button", inertBox);
  NodeId detached = dom.createElement("button");
  NodeId hidden = element("input");
  dom.setAttribute(hidden, "type", "hidden");

  // Each node is refused for its own reason: no tabindex, disabled, a link without href, an inert
  // ancestor, not in the document, and an input of type hidden.
  for (NodeId node : {plain, disabled, link, inertButton, detached, hidden}) {
    dom.focus(node);
    EXPECT_EQ(dom.activeElement(), dom.body()) << dom.outerHtml(node);
  }
  // A negative tabindex still allows focus by script, though it keeps the element out of the tab
  // order.
  dom.focus(tabbable);
  EXPECT_EQ(dom.activeElement(), tabbable);
  // The same link was refused above; the href is what makes it focusable.
  dom.setAttribute(link, "href", "#");
  dom.focus(link);
  EXPECT_EQ(dom.activeElement(), link);
  dom.blur(link);
  EXPECT_EQ(dom.activeElement(), dom.body());
}

TEST_F(FakeDomTest, RemovingTheFocusedElementReturnsFocusToTheBodySilently) {
  NodeId dialog = element("div");
  NodeId button = element("button", dialog);
  dom.focus(button);
  // Added after the focus call and meant to stay silent: an entry in the log would mean that
  // removal fired blur.
  owned += dom.listen(button, "blur", note("blur"));
  // Removes the parent rather than the button, so the check has to cover focus anywhere inside the
  // removed subtree.
  dom.removeNode(dialog);
  EXPECT_EQ(dom.activeElement(), dom.body());
  EXPECT_TRUE(log.empty());
  // Re-attached, it is focusable again but not focused.
  dom.appendChild(dom.body(), dialog);
  EXPECT_EQ(dom.activeElement(), dom.body());
  EXPECT_TRUE(dom.isFocusable(button));
}

TEST_F(FakeDomTest, TabOrderPutsPositiveIndexesFirst) {
  NodeId a = element("button");
  NodeId b = element("input");
  dom.setAttribute(b, "tabindex", "2");
  NodeId skipped = element("div");
  dom.setAttribute(skipped, "tabindex", "-1");
  NodeId c = element("textarea");
  NodeId d = element("span");
  dom.setAttribute(d, "tabindex", "1");
  // Positive indexes come first in rising order, 1 then 2, whatever their place in the tree. The
  // controls without a tabindex follow in document order, and the -1 element is left out.
  EXPECT_EQ(dom.tabOrder(), (std::vector<NodeId>{d, b, a, c}));
}

TEST_F(FakeDomTest, TreeEditing) {
  NodeId list = element("ul");
  NodeId one = element("li", list);
  NodeId three = element("li", list);
  NodeId two = dom.createElement("li");
  dom.insertBefore(list, two, three);
  EXPECT_EQ(dom.childrenOf(list), (std::vector<NodeId>{one, two, three}));
  // Inserting a node that already has a parent moves it, so the list still has three children and
  // no duplicate.
  dom.insertBefore(list, three, one);  // moving an attached node
  EXPECT_EQ(dom.childrenOf(list), (std::vector<NodeId>{three, one, two}));
  dom.insertBefore(list, one, one);  // before itself: stays
  EXPECT_EQ(dom.childrenOf(list), (std::vector<NodeId>{three, one, two}));

  NodeId fresh = dom.createElement("li");
  std::vector<NodeId> replacement{two, fresh};
  // A current child may appear among the replacements: two stays, while one and three are
  // detached.
  dom.replaceChildren(list, replacement);
  EXPECT_EQ(dom.childrenOf(list), (std::vector<NodeId>{two, fresh}));
  // A parent of 0 marks a detached node. The root element differs, as its parent is the document
  // handle.
  EXPECT_EQ(dom.parentOf(one), 0u);
  EXPECT_EQ(dom.parentOf(dom.documentElement()), kDocumentTarget);
  EXPECT_TRUE(dom.contains(list, fresh));
  EXPECT_TRUE(dom.contains(kDocumentTarget, fresh));
  EXPECT_FALSE(dom.contains(fresh, list));

  // The first argument is the parent. Since two is inside list, this would make a cycle.
  dom.appendChild(two, list);               // into its own descendant: refused
  dom.insertBefore(list, one, dom.body());  // reference is not a child: refused
  EXPECT_EQ(dom.hierarchyErrors(), 2);
  // A refused edit leaves the tree as it was.
  EXPECT_EQ(dom.parentOf(list), dom.body());
}

TEST_F(FakeDomTest, AttributesClassesTextAndStyles) {
  NodeId node = element("div");
  // Names of HTML attributes are folded to lower case, so the lower-case name finds the value.
  dom.setAttribute(node, "ARIA-Label", "Leave");
  EXPECT_EQ(dom.getAttribute(node, "aria-label"), "Leave");
  dom.addClass(node, "portal");
  dom.addClass(node, "portal--arriving");
  // Adding a class twice neither repeats it nor moves it.
  dom.addClass(node, "portal");
  EXPECT_EQ(dom.getAttribute(node, "class"), "portal portal--arriving");
  // Without a third argument the class is flipped, and the result says whether it is now present.
  // With true it is kept on, so the second such call changes nothing.
  EXPECT_FALSE(dom.toggleClass(node, "portal--arriving"));
  EXPECT_TRUE(dom.toggleClass(node, "lit", true));
  EXPECT_TRUE(dom.toggleClass(node, "lit", true));
  EXPECT_EQ(dom.getAttribute(node, "class"), "portal lit");
  dom.addClass(node, "two words");  // refused, as classList refuses it
  dom.addClass(node, "");
  EXPECT_EQ(dom.getAttribute(node, "class"), "portal lit");
  NodeId bare = element("span");
  dom.removeClass(bare, "x");
  EXPECT_EQ(dom.getAttribute(bare, "class"), std::nullopt);  // no attribute appears

  dom.setStyle(node, "--seat-x", "0.25");
  // Ordinary property names are folded to lower case. Names that begin with "--" keep theirs, as
  // the later --Case check shows.
  dom.setStyle(node, "Opacity", "0.5");
  EXPECT_EQ(dom.getStyle(node, "opacity"), "0.5");
  // The style attribute is written out from the inline properties, in the order they were set.
  EXPECT_EQ(dom.getAttribute(node, "style"), "--seat-x: 0.25; opacity: 0.5;");
  // Setting an empty value removes the property, and reading an absent one also gives an empty
  // string.
  dom.setStyle(node, "--seat-x", "");
  EXPECT_EQ(dom.getStyle(node, "--seat-x"), "");
  // The link works the other way too: attribute text is split into properties that getStyle can
  // read.
  dom.setAttribute(node, "style", "left: 3px; --Case: kept");
  EXPECT_EQ(dom.getStyle(node, "left"), "3px");
  EXPECT_EQ(dom.getStyle(node, "--Case"), "kept");
  EXPECT_EQ(dom.getStyle(node, "--case"), "");  // custom properties are case-sensitive
  dom.setComputedStyle(node, "line-height", "20px");
  EXPECT_EQ(dom.computedStyle(node, "line-height"), "20px");
  // No computed value was set for left, so the inline one is returned.
  EXPECT_EQ(dom.computedStyle(node, "left"), "3px");

  dom.setTextContent(node, "Quiet <Vale>");
  NodeId child = element("b", node);
  dom.appendChild(child, dom.createText(" & more"));
  EXPECT_EQ(dom.textContent(node), "Quiet <Vale> & more");
  // Escaping happens when markup is written; textContent above returned the same characters raw.
  EXPECT_EQ(dom.outerHtml(child), "<b> &amp; more</b>");
  dom.setTextContent(node, "");
  // Empty text clears the children and leaves no empty text node behind.
  EXPECT_TRUE(dom.childrenOf(node).empty());
}

TEST_F(FakeDomTest, SvgElementsKeepTheirNamespaceAndCase) {
  NodeId svg = dom.createElement("svg", Namespace::Svg);
  // Unlike on HTML elements, the attribute name is kept as written, so the lower-case lookup below
  // finds nothing.
  dom.setAttribute(svg, "viewBox", "0 0 24 24");
  dom.appendChild(dom.body(), svg);
  EXPECT_EQ(dom.getAttribute(svg, "viewBox"), "0 0 24 24");
  EXPECT_EQ(dom.getAttribute(svg, "viewbox"), std::nullopt);
  // The selector's attribute name is compared exactly for an SVG node, so this needs the capital
  // B.
  EXPECT_EQ(dom.querySelector(kDocumentTarget, "svg[viewBox]"), svg);
  EXPECT_FALSE(dom.isFocusable(svg));
}

TEST_F(FakeDomTest, FormControlState) {
  NodeId input = element("input");
  // The attribute supplies the value until setValue gives the control one of its own.
  dom.setAttribute(input, "value", "from markup");
  EXPECT_EQ(dom.value(input), "from markup");
  dom.setValue(input, "héllo 🙂");
  EXPECT_EQ(dom.value(input), "héllo 🙂");
  // Setting a value puts the caret at its end. There are six units up to and including the space
  // and two for the emoji, so 8, although the text takes 11 bytes in UTF-8.
  EXPECT_EQ(dom.selection(input), (std::pair{8, 8}));  // UTF-16: the emoji counts twice
  dom.setSelection(input, 2, 99);
  // The end, 99, is cut to the length, 8.
  EXPECT_EQ(dom.selection(input), (std::pair{2, 8}));
  dom.setSelection(input, 5, 3);
  // A start beyond the end is pulled back to it, giving an empty selection at 3.
  EXPECT_EQ(dom.selection(input), (std::pair{3, 3}));

  NodeId textarea = element("textarea");
  dom.setTextContent(textarea, "default");
  EXPECT_EQ(dom.value(textarea), "default");

  NodeId select = element("select");
  NodeId a = element("option", select);
  dom.setAttribute(a, "value", "a");
  NodeId b = element("option", select);
  // Without a value attribute an option is known by its text, trimmed of outer spaces, hence "Bee"
  // below.
  dom.setTextContent(b, " Bee ");
  // With no choice made yet, the first option counts as selected.
  EXPECT_EQ(dom.value(select), "a");
  dom.setValue(select, "Bee");
  EXPECT_EQ(dom.value(select), "Bee");
  dom.setValue(select, "nope");
  // A value that fits no option leaves nothing selected, rather than keeping the previous choice.
  EXPECT_EQ(dom.value(select), "");

  NodeId form = element("form");
  std::vector<NodeId> radios;
  for (int i = 0; i < 3; ++i) {
    // The third radio gets parent 0 and so lands in body, with the same name but outside the form.
    radios.push_back(element("input", i < 2 ? form : 0));
    dom.setAttribute(radios.back(), "type", "radio");
    dom.setAttribute(radios.back(), "name", "reason");
  }
  dom.setChecked(radios[0], true);
  dom.setChecked(radios[2], true);  // outside the form: another group
  dom.setChecked(radios[1], true);
  // Checking the second radio cleared this one: same name, same form. The third keeps its state
  // although it was checked in between.
  EXPECT_FALSE(dom.checked(radios[0]));
  EXPECT_TRUE(dom.checked(radios[1]));
  EXPECT_TRUE(dom.checked(radios[2]));
}

TEST_F(FakeDomTest, HandlesStayStableAndReleasedNodesAreCollected) {
  // Taken before nodes are added, so the counts below do not depend on what a new document holds.
  std::size_t baseline = dom.liveNodeCount();
  NodeId kept = 0, stray = 0;
  {
    ui::View view(dom);
    ui::Element root =
        view.buildElement("div", {{"class", "card"}, {"onclick", [] {}}}, {view.buildElement("span", {}, {"Wren"})});
    dom.appendChild(dom.body(), root.id());
    kept = root.id();
    // The handle is remembered but the node is not attached, so nothing holds it once the view is
    // gone.
    stray = view.buildElement("p", {{"onclick", [] {}}}, {"never attached"}).id();
    EXPECT_EQ(dom.querySelector(kDocumentTarget, ".card"), kept);  // a query gives the same handle
    EXPECT_EQ(dom.listenerCount(), 2u);
  }
  EXPECT_EQ(dom.listenerCount(), 0u);  // the view's listeners went with it
  // Nodes are reclaimed when this is called; ending the view merely released them.
  dom.collectGarbage();
  EXPECT_TRUE(dom.isAlive(kept));                // in the document
  EXPECT_FALSE(dom.isAlive(stray));              // released and unreachable
  EXPECT_EQ(dom.liveNodeCount(), baseline + 3);  // div, span, text
  // Once the div is detached, its span and text are unreachable with it, so all three go.
  dom.removeNode(kept);
  dom.collectGarbage();
  EXPECT_EQ(dom.liveNodeCount(), baseline);
  // Asking isAlive about a collected node does not count as a misuse, whereas the addClass that
  // follows does.
  EXPECT_EQ(dom.invalidHandleUses(), 0);
  dom.addClass(kept, "gone");
  EXPECT_EQ(dom.invalidHandleUses(), 1);
}

TEST_F(FakeDomTest, AnimationsFinishWithTimeOrWhenTold) {
  NodeId node = element("div");
  // The callbacks add 1, 10 and 100, so the sum tells which of them have run.
  int finished = 0;
  AnimationId timed =
      dom.animate(node, R"([{"opacity":0},{"opacity":1}])", {.durationMs = 300, .delayMs = 100}, [&] { ++finished; });
  AnimationId endless = dom.animate(node, "[]", {.durationMs = 1000, .iterations = INFINITY}, [&] { finished += 10; });
  AnimationId cancelled = dom.animate(node, "[]", {.durationMs = 50}, [&] { finished += 100; });
  dom.cancelAnimation(cancelled);
  // The timed animation ends after its delay of 100 and its duration of 300, at 400 ms, so at 399
  // it is still running. The cancelled one would have ended at 50 and added 100.
  loop.advance(399);
  EXPECT_EQ(finished, 0);
  loop.advance(1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(dom.runningAnimations(node), (std::vector<AnimationId>{endless}));
  // Infinite iterations do not end with time, so the test has to finish this one. The second call
  // returns false and does not run the callback again.
  EXPECT_TRUE(dom.finishAnimation(endless));
  EXPECT_FALSE(dom.finishAnimation(endless));
  EXPECT_EQ(finished, 11);
  // Records of ended animations stay readable, with their final state and options.
  EXPECT_EQ(dom.animation(timed)->state, FakeDom::AnimationState::Finished);
  EXPECT_EQ(dom.animation(cancelled)->state, FakeDom::AnimationState::Cancelled);
  EXPECT_EQ(dom.animation(timed)->options.durationMs, 300);
}

TEST_F(FakeDomTest, ScrollingIsClampedAndAnnounced) {
  NodeId feed = element("div");
  dom.setScrollExtent(feed, 1000, 300, 400, 300);
  int scrolls = 0;
  owned += dom.listen(feed, "scroll", [&](DomEvent&) { ++scrolls; });
  dom.scrollTo(feed, 5000, std::nullopt, true);
  // The request for 5000 is cut to the furthest possible offset, 1000 - 400 = 600.
  EXPECT_EQ(dom.scrollState(feed).top, 600);
  dom.scrollTo(feed, 600, std::nullopt, false);  // no change, no event
  // Runs queued tasks before counting, so an extra event from the second call would show up here.
  loop.runTasks();
  EXPECT_EQ(scrolls, 1);
  dom.scrollIntoView(feed, ScrollBlock::Nearest, true);
  ASSERT_EQ(dom.scrollIntoViewCalls().size(), 1u);
  EXPECT_EQ(dom.scrollIntoViewCalls()[0].block, ScrollBlock::Nearest);
}

TEST_F(FakeDomTest, FontsReadyWaitsUntilTheTestSaysSo) {
  int ready = 0;
  dom.whenFontsReady([&] { ++ready; });
  loop.runTasks();
  // Fonts count as ready from the start, so the callback has run by now.
  EXPECT_EQ(ready, 1);
  dom.setFontsReady(false);
  dom.whenFontsReady([&] { ++ready; });
  loop.runTasks();
  // Running tasks is not enough while fonts are held back; the second callback is kept.
  EXPECT_EQ(ready, 1);
  dom.setFontsReady(true);
  loop.runTasks();
  // Setting the state to ready releases the waiting callback. The total of 2 also shows that the
  // first one was not called again.
  EXPECT_EQ(ready, 2);
}

}  // namespace
}  // namespace lanternby
