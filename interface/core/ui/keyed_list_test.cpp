/*
 * Checks that a KeyedList keeps its rows, their order and their resources in step with its keys.
 * The fixture's list builds PersonRow objects that each hold nodes, a click listener and a
 * repeating timer, so a row that is not fully freed shows up in the fake platform's counts. Order
 * is read twice, from the document through names() and from the list through keys().
 */
#include "keyed_list.h"

#include <gtest/gtest.h>

#include "region.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::ui {
namespace {

// A row as a screen writes one: a name that changes, a button, a timer.
class PersonRow : public Region {
 public:
  // waves is borrowed, not owned: the counter must outlive the row, whose click handler writes
  // through it.
  explicit PersonRow(Platform& platform, int* waves) : Region(platform) {
    m_name = el("span", {{"class", "row__name"}});
    setRoot(el("li", {{"class", "row"}},
               {m_name, el("button", {{"class", "row__wave"}, {"onclick", [waves] { ++*waves; }}}, {"Wave"})}));
    // A repeating timer stays pending until it is cancelled, which makes a leftover row visible in
    // pendingTimers().
    every(1000, [this] { root().toggleClass("row--blink"); });
  }
  void show(std::string_view name) { m_name.setText(name); }

 private:
  Element m_name;
};

class KeyedListTest : public ::testing::Test {
 protected:
  FakePlatform fake;
  Element list{fake.dom, fake.dom.createElement("ul")};
  int waves = 0;
  // This factory takes no key, so it goes through the constructor that wraps it in a key-ignoring
  // one. Being declared after fake, list and waves, the rows are destroyed before them.
  KeyedList<std::string, PersonRow> rows{list, [this] { return std::make_unique<PersonRow>(fake.platform(), &waves); }};

  void SetUp() override { fake.dom.appendChild(fake.dom.body(), list.id()); }
  // The shown names, in document order.
  std::string names() {
    std::string shown;
    for (NodeId name : fake.dom.querySelectorAll(list.id(), ".row__name")) shown += fake.dom.textContent(name) + "|";
    return shown;
  }
};

TEST_F(KeyedListTest, ThousandRowsAddedAndRemovedLeaveNoNodesListenersOrTimers) {
  // Collecting first keeps nodes that are already garbage out of the baseline.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  std::size_t listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();

  for (int i = 0; i < 1000; ++i) rows.put("p" + std::to_string(i)).show("Person " + std::to_string(i));
  ASSERT_EQ(fake.dom.childrenOf(list.id()).size(), 1000u);
  EXPECT_EQ(fake.dom.listenerCount(), listeners + 1000);
  // The query returns the first match, the button of "p0", so one click adds exactly one wave.
  fake.user.click(fake.dom.querySelector(list.id(), ".row__wave"));
  EXPECT_EQ(waves, 1);

  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(rows.erase("p" + std::to_string(i)));
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_TRUE(fake.dom.childrenOf(list.id()).empty());
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

TEST_F(KeyedListTest, PutInsertsOnceAndThenUpdatesInPlace) {
  rows.put("wren").show("Wren");
  rows.put("juniper").show("Juniper");
  // From wren, juniper, the new row goes in at juniper's position, giving wren, ash, juniper.
  rows.putBefore("ash", "juniper").show("Ash");
  rows.putBefore("moss", "nobody").show("Moss");  // no such row: last
  EXPECT_EQ(names(), "Wren|Ash|Juniper|Moss|");
  EXPECT_EQ(rows.keys(), (std::vector<std::string>{"wren", "ash", "juniper", "moss"}));

  NodeId before = rows.find("ash")->root().id();
  rows.putBefore("ash", "wren").show("Ash Grey");  // an existing row stays where it is
  EXPECT_EQ(rows.find("ash")->root().id(), before);
  EXPECT_EQ(names(), "Wren|Ash Grey|Juniper|Moss|");
  EXPECT_EQ(rows.size(), 4u);

  EXPECT_FALSE(rows.erase("nobody"));
  // The order of the keys passed in does not matter: "moss" comes first here, yet the rows stay
  // Wren, then Moss.
  rows.retainOnly(std::vector<std::string>{"moss", "wren"});
  EXPECT_EQ(names(), "Wren|Moss|");
  EXPECT_EQ(rows.find("ash"), nullptr);
}

TEST_F(KeyedListTest, DestroyingTheListDestroysItsRows) {
  std::size_t listeners = fake.dom.listenerCount();
  {
    // This second list shares the fixture's container, but the fixture's own rows are empty, so
    // the two children counted below are both local's.
    KeyedList<int, PersonRow> local{list, [this] { return std::make_unique<PersonRow>(fake.platform(), &waves); }};
    local.put(1);
    local.put(2);
    EXPECT_EQ(fake.dom.childrenOf(list.id()).size(), 2u);
  }
  EXPECT_TRUE(fake.dom.childrenOf(list.id()).empty());
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  // Zero is exact here because no other row is alive to hold a timer.
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
}

}  // namespace
}  // namespace lanternby::ui
