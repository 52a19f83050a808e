/*
 * Checks, through the queries of FakeDom, which nodes of one small tree each selector picks. The
 * fixture builds the tree anew for each test and keeps the handle of each node it adds, and the
 * tests compare query results with those handles. An unsupported selector and a valid one without
 * matches both give an empty result, so the tests also read selectorErrors to tell the two apart.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_dom.h"

namespace lanternby {
namespace {

// <body>
//   <main id="stage" class="room">
//     <section class="seat seat--taken" data-seat="3">
//       <button class="seat__disc" aria-pressed="true">    (b1)
//       <span class="lately__when" data-at="2026">         (when)
//     <section class="seat" data-seat="4">
//       <button class="seat__disc" disabled>               (b2)
//       <input type="checkbox" checked>                    (box)
//   <aside class="panel glass">
//     <p lang="en-GB">                                     (p)
class SelectorTest : public ::testing::Test {
 public:
  // The order of these calls is the document order, since each node is appended last in its
  // parent. The :first-child and :last-child cases and the order of expected results depend on it.
  SelectorTest() {
    stage = add("main", dom.body(), {{"id", "stage"}, {"class", "room"}});
    seat3 = add("section", stage, {{"class", "seat seat--taken"}, {"data-seat", "3"}});
    b1 = add("button", seat3, {{"class", "seat__disc"}, {"aria-pressed", "true"}});
    when = add("span", seat3, {{"class", "lately__when"}, {"data-at", "2026"}});
    seat4 = add("section", stage, {{"class", "seat"}, {"data-seat", "4"}});
    b2 = add("button", seat4, {{"class", "seat__disc"}, {"disabled", ""}});
    box = add("input", seat4, {{"type", "checkbox"}, {"checked", ""}});
    aside = add("aside", dom.body(), {{"class", "panel glass"}});
    p = add("p", aside, {{"lang", "en-GB"}});
  }
  NodeId add(std::string_view tag, NodeId parent, std::vector<std::pair<std::string, std::string>> attributes) {
    NodeId node = dom.createElement(tag);
    for (const auto& [name, value] : attributes) dom.setAttribute(node, name, value);
    dom.appendChild(parent, node);
    return node;
  }

  FakeDom dom;
  NodeId stage, seat3, b1, when, seat4, b2, box, aside, p;
};

TEST_F(SelectorTest, MatchesTheSupportedForms) {
  struct Case {
    const char* selector;
    // Pointers to members, turned into handles with this->*member in the loop. The fixture's
    // fields have to be public for this: a derived test class may not form &SelectorTest::b1 on a
    // protected member.
    std::vector<NodeId SelectorTest::*> expected;
  };
  // Expected nodes are listed in document order. In ".seat:not(.seat--taken, .missing) *" the
  // first section falls to .seat--taken, so just the two children of the second remain. The plain
  // "*" case leaves out body, which is the scope of the query.
  const Case cases[] = {
      {"button", {&SelectorTest::b1, &SelectorTest::b2}},
      {"BUTTON", {&SelectorTest::b1, &SelectorTest::b2}},
      {"#stage", {&SelectorTest::stage}},
      {".seat", {&SelectorTest::seat3, &SelectorTest::seat4}},
      {".seat.seat--taken", {&SelectorTest::seat3}},
      {"section.seat[data-seat='4']", {&SelectorTest::seat4}},
      {"[data-seat]", {&SelectorTest::seat3, &SelectorTest::seat4}},
      {"[data-seat=\"3\"] .seat__disc", {&SelectorTest::b1}},
      {".lately__when[data-at]", {&SelectorTest::when}},
      {"main > section > button", {&SelectorTest::b1, &SelectorTest::b2}},
      {"main > button", {}},
      {"#stage button:not([disabled])", {&SelectorTest::b1}},
      {".seat:not(.seat--taken, .missing) *", {&SelectorTest::b2, &SelectorTest::box}},
      {"aside, .seat__disc", {&SelectorTest::b1, &SelectorTest::b2, &SelectorTest::aside}},  // document order
      {"[class~=glass]", {&SelectorTest::aside}},
      {"[class^=pan]", {&SelectorTest::aside}},
      {"[class$=ss]", {&SelectorTest::aside}},
      {"[class*=el]", {&SelectorTest::when, &SelectorTest::aside}},  // "lately__when", "panel"
      {"[lang|=en]", {&SelectorTest::p}},
      {"section:first-child", {&SelectorTest::seat3}},
      {"section > :last-child", {&SelectorTest::when, &SelectorTest::box}},
      {":checked", {&SelectorTest::box}},
      {"button:disabled", {&SelectorTest::b2}},
      {"*",
       {&SelectorTest::stage, &SelectorTest::seat3, &SelectorTest::b1, &SelectorTest::when, &SelectorTest::seat4,
        &SelectorTest::b2, &SelectorTest::box, &SelectorTest::aside, &SelectorTest::p}},
  };
  for (const Case& c : cases) {
    std::vector<NodeId> expected;
    for (auto member : c.expected) expected.push_back(this->*member);
    // Comparing vectors checks the order and the absence of duplicates as well as the members.
    EXPECT_EQ(dom.querySelectorAll(dom.body(), c.selector), expected) << c.selector;
  }
  // Needed for cases such as "main > button", whose empty result would look the same if the
  // selector had been rejected.
  EXPECT_EQ(dom.selectorErrors(), 0);
}

TEST_F(SelectorTest, ClosestMatchesAndScopedQueries) {
  EXPECT_EQ(dom.closest(b1, ".seat"), seat3);
  EXPECT_EQ(dom.closest(b1, "button"), b1);  // inclusive
  // Handle 0 stands for no match.
  EXPECT_EQ(dom.closest(b1, "aside"), 0u);
  EXPECT_TRUE(dom.matches(b1, "#stage .seat__disc"));  // ancestors outside the scope count
  // The main element lies outside the scope yet still satisfies the left part; b1 fits the
  // selector too but is not under seat4.
  EXPECT_EQ(dom.querySelectorAll(seat4, "main button"), (std::vector<NodeId>{b2}));
  EXPECT_EQ(dom.querySelector(seat4, "section"), 0u);  // the scope itself is not a result
  EXPECT_EQ(dom.querySelector(kDocumentTarget, "body > aside"), aside);
}

TEST_F(SelectorTest, FocusPseudoClasses) {
  dom.focus(b1);
  EXPECT_EQ(dom.querySelectorAll(kDocumentTarget, ":focus"), (std::vector<NodeId>{b1}));
  // The section type narrows the result, because the main element and body around b1 have focus
  // within them as well.
  EXPECT_EQ(dom.querySelectorAll(kDocumentTarget, "section:focus-within"), (std::vector<NodeId>{seat3}));
}

TEST_F(SelectorTest, UnsupportedSelectorsMatchNothingAndAreCounted) {
  // Each string breaks off or strays at a different place: an unknown combinator, an unknown
  // pseudo-class, a missing ']', a missing name, or nothing after a comma.
  for (const char* bad : {"", "a + b", "div ~ p", "::before", ":hover", "[x", ".", "a,", "#"}) {
    EXPECT_TRUE(dom.querySelectorAll(dom.body(), bad).empty()) << bad;
  }
  // One count for each of the nine queries above.
  EXPECT_EQ(dom.selectorErrors(), 9);
}

}  // namespace
}  // namespace lanternby
