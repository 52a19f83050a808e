/*
 * Runs the view against a fake platform: markup is built through the view, then read back as HTML
 * text, attributes, listener counts or the effect of a simulated click. The cases cover attribute
 * values, the kinds of children, event handlers, release of nodes, class lists and icons. Nodes
 * have to be put into the fake body by the test itself, since building them does not attach them
 * to the document.
 */
#include "view.h"

#include <gtest/gtest.h>

#include <ranges>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::ui {
namespace {

class ViewTest : public ::testing::Test {
 protected:
  // Must stay declared before view: members are destroyed in reverse order, and the view's
  // destructor still uses fake.dom to drop listeners and handles.
  FakePlatform fake;
  View view{fake.dom};
};

TEST_F(ViewTest, BuildElementWritesAttributesInOrderAndAppendsChildren) {
  Element name = view.buildElement("span", {{"class", "portal__name"}}, {"Quiet Vale"});
  Element optional;  // an absent child is skipped
  Element button = view.buildElement("button",
                                     {{"class", "portal"},
                                      {"aria-label", std::string("Enter ") + "Quiet Vale"},
                                      {"disabled", false},
                                      {"data-ready", true},
                                      {"type", "button"}},
                                     {view.buildElement("i"), optional, name, " and ", "text"});

  // The false "disabled" is absent, the true "data-ready" has empty text, and the two text
  // children read as one run in the HTML.
  EXPECT_EQ(fake.dom.outerHtml(button.id()),
            R"(<button class="portal" aria-label="Enter Quiet Vale" data-ready="" type="button">)"
            R"(<i></i><span class="portal__name">Quiet Vale</span> and text</button>)");
  EXPECT_FALSE(button.attr("disabled"));
  EXPECT_TRUE(button.hasClass("portal"));
}

TEST_F(ViewTest, FunctionAttributesBecomeHandlersOfTheEventNamedAfterOn) {
  int clicks = 0;
  std::vector<std::string> downs;
  // Handlers may take the event or leave it out; both forms are used here.
  Element button = view.buildElement(
      "button", {{"onclick", [&] { ++clicks; }}, {"onpointerdown", [&](DomEvent& e) { downs.push_back(e.type); }}});
  fake.dom.appendChild(fake.dom.body(), button.id());
  EXPECT_FALSE(button.attr("onclick"));  // no attribute is written for a handler

  fake.user.click(button.id());
  EXPECT_EQ(clicks, 1);
  // One simulated click also delivers a pointerdown, and the event type arrives without the "on"
  // of the attribute key.
  EXPECT_EQ(downs, std::vector<std::string>{"pointerdown"});
}

TEST_F(ViewTest, ClearingTheViewRemovesItsListenersAndReleasesItsNodes) {
  int clicks = 0;
  Element kept = view.buildElement("button", {{"onclick", [&] { ++clicks; }}}, {"in the document"});
  // This div and its span get no parent in the document, so the view's handles are what keeps them
  // alive.
  Element detached = view.buildElement("div", {}, {view.buildElement("span")});
  fake.dom.appendChild(fake.dom.body(), kept.id());
  NodeId detachedId = detached.id();
  ASSERT_EQ(fake.dom.listenerCount(kept.id()), 1u);

  view.clear();
  EXPECT_EQ(fake.dom.listenerCount(kept.id()), 0u);
  fake.user.click(kept.id());
  EXPECT_EQ(clicks, 0);

  // After clear() the view holds nothing, so collection takes the detached div, while the button
  // survives through its place in the body.
  fake.dom.collectGarbage();
  EXPECT_TRUE(fake.dom.isAlive(kept.id()));  // the document still holds it
  EXPECT_FALSE(fake.dom.isAlive(detachedId));
  // Zero means that neither clear() nor the calls after it went through a handle the fake counts
  // as invalid.
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

TEST_F(ViewTest, RangesOfElementsAreChildrenInOrder) {
  std::vector<Element> items;
  for (std::string name : {"Wren", "Juniper"}) items.push_back(view.el("li", {}, {name}));
  std::vector<Element> none;
  // The vector opens up in place into two items, while the empty vector and the empty Element add
  // nothing, so four children remain.
  Element list = view.el("ul", {}, {view.el("li", {}, {"first"}), items, none, Element(), "end"});
  EXPECT_EQ(fake.dom.outerHtml(list.id()), "<ul><li>first</li><li>Wren</li><li>Juniper</li>end</ul>");

  std::vector<std::string> names = {"Ash", "Moss"};
  // The transform is lazy: view.el runs for a name when the range is read to make the children,
  // which keeps the order of names.
  Element built = view.el(
      "ol", {}, {names | std::views::transform([&](const std::string& name) { return view.el("li", {}, {name}); })});
  EXPECT_EQ(fake.dom.outerHtml(built.id()), "<ol><li>Ash</li><li>Moss</li></ol>");
}

TEST_F(ViewTest, ClassListsKeepPresentNamesOnly) {
  bool arriving = true, chosen = false;
  std::string state = "open";
  // Five entries go in; the one with a false flag and the empty one drop out, leaving three names
  // with single spaces between them.
  EXPECT_EQ(classes({"portal", {"portal--arriving", arriving}, {"portal--chosen", chosen}, "", "portal--" + state}),
            "portal portal--arriving portal--open");
  EXPECT_EQ(classes({{"a", false}}), "");

  Element portal = view.el("div", {{"class", classes({"portal", {"portal--chosen", chosen}})}});
  EXPECT_EQ(portal.attr("class"), "portal");
  // True adds the name and false removes it, whatever the class attribute held when it was built.
  portal.setClass("portal--chosen", true).setClass("portal", false);
  EXPECT_EQ(portal.attr("class"), "portal--chosen");
}

TEST_F(ViewTest, BuildIconDrawsStrokedPathsOnTheViewBox) {
  Element icon = view.buildIcon({"M5 5.9h14v9.2H5z", "M2.8 18.1h18.4"}, "0 0 24 24", "icon-btn__glyph");
  EXPECT_EQ(fake.dom.outerHtml(icon.id()),
            R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" )"
            R"(stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" class="icon-btn__glyph">)"
            R"(<path d="M5 5.9h14v9.2H5z"></path><path d="M2.8 18.1h18.4"></path></svg>)");
  EXPECT_TRUE(fake.dom.matches(icon.id(), "svg"));
  for (NodeId path : fake.dom.childrenOf(icon.id())) EXPECT_EQ(fake.dom.tagName(path), "path");

  Element plain = view.buildIcon({"M1 1h2"}, "0 0 64 48");
  EXPECT_EQ(plain.attr("viewBox"), "0 0 64 48");
  // With no class name given, buildIcon() leaves the attribute out instead of writing an empty
  // one.
  EXPECT_FALSE(plain.attr("class"));
}

}  // namespace
}  // namespace lanternby::ui
