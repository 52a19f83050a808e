/*
 * Drives a GuestList through arrivals and departures on a fake platform, then reads the outcome
 * from the document, the recorded clicks and the timer loop. SetUp() mounts the list in the body,
 * where the document-wide queries can reach it. Tests move time themselves by advancing the loop.
 */
#include "guest_list.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::ui::example {
namespace {

class GuestListTest : public ::testing::Test {
 protected:
  void SetUp() override { list.mount(Element(fake.dom, fake.dom.body())); }
  NodeId row(int index) { return fake.dom.querySelectorAll(kDocumentTarget, ".guest")[index]; }
  std::string count() { return fake.dom.textContent(fake.dom.querySelector(kDocumentTarget, ".guests__count")); }

  // Declared before list and so destroyed after it: the list's teardown still needs this DOM and
  // scheduler.
  FakePlatform fake;
  std::vector<std::string> waved;
  GuestList list{fake.platform(), [this](const std::string& id) { waved.push_back(id); }};
};

TEST_F(GuestListTest, ArrivingUpdatingAndLeavingKeepOneRowPerPerson) {
  EXPECT_EQ(count(), "0 here");
  list.arrive({"a1", "Wren"});
  list.arrive({"a2", "Juniper"});
  list.arrive({"a1", "Wren Ash", true});  // the same person again: updated in place
  EXPECT_EQ(count(), "2 here");
  // The name's text runs straight into the button's label, hence no space before "Wave".
  EXPECT_EQ(fake.dom.visibleText(row(0)), "Wren AshWave");
  EXPECT_TRUE(fake.dom.hasClass(row(0), "guest--away"));

  fake.user.click(fake.dom.querySelector(row(1), "button"));
  EXPECT_EQ(waved, std::vector<std::string>{"a2"});
  EXPECT_EQ(fake.dom.getAttribute(fake.dom.querySelector(row(1), "button"), "aria-label"), "Wave to Juniper");

  list.leave("a1");
  // An id without a row must leave the count at 1.
  list.leave("nobody");
  EXPECT_EQ(count(), "1 here");
  EXPECT_EQ(fake.dom.visibleText(row(0)), "JuniperWave");
}

TEST_F(GuestListTest, ANewRowIsMarkedArrivingForAMoment) {
  list.arrive({"a1", "Wren"});
  // Stops at 1099 ms; the next 1 ms reaches the 1100 ms at which the class goes.
  fake.loop.advance(GuestList::kArrivalMs - 1);
  EXPECT_TRUE(fake.dom.hasClass(row(0), "guest--arriving"));
  fake.loop.advance(1);
  EXPECT_FALSE(fake.dom.hasClass(row(0), "guest--arriving"));

  list.arrive({"a2", "Juniper"});
  list.leave("a2");  // gone before its moment passed: its timer goes with it
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
}

TEST_F(GuestListTest, NamesAreShownAsTextNeverAsMarkup) {
  list.arrive({"a1", "<img src=x onerror=alert(1)>"});
  // An id of 0 means no element matched, so the name was not parsed into an img.
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, "img"), 0u);
  EXPECT_EQ(fake.dom.textContent(fake.dom.querySelector(row(0), ".guest__name")), "<img src=x onerror=alert(1)>");
}

}  // namespace
}  // namespace lanternby::ui::example
