/*
 * Drives a Doorway against a fake platform whose frames, timers and tasks advance when told, and
 * checks the resulting document by selector. The tests cover labels and density, the timed
 * fade-out and what remains after destruction. Each builds its Doorway inside the fixture's room,
 * which the fixture removes after the doorway is gone.
 */
#include "doorway.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

// Ids run from p0, so a shorter list keeps the first people of a longer one: people(1) after
// people(3) leaves out p1 and p2.
std::vector<DoorwayEntry> people(int count) {
  std::vector<DoorwayEntry> list;
  for (int i = 0; i < count; ++i) list.push_back({"p" + std::to_string(i), "Person " + std::to_string(i)});
  return list;
}

class DoorwayTest : public ::testing::Test {
 protected:
  DoorwayTest() {
    room = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), room);
  }
  ~DoorwayTest() override {
    fake.dom.removeNode(room);
    fake.dom.release(room);
  }
  NodeId find(std::string_view selector) { return fake.dom.querySelector(kDocumentTarget, selector); }
  std::size_t shown() { return fake.dom.querySelectorAll(kDocumentTarget, ".doorway__person").size(); }
  FakePlatform fake;
  NodeId room = 0;
};

TEST_F(DoorwayTest, ShowsTheUserAndOthersAndGrowsDenserWithMorePeople) {
  Doorway doorway(fake.platform(), room);
  EXPECT_TRUE(fake.dom.getAttribute(find(".doorway"), "hidden")) << "hidden while nobody is there";
  std::vector<DoorwayEntry> list = {{"me", "River Stone Path", std::nullopt, true}, {"w", "<i>Wren</i>"}};
  doorway.set(list);
  EXPECT_FALSE(fake.dom.getAttribute(find(".doorway"), "hidden"));
  EXPECT_EQ(fake.dom.getAttribute(find(".doorway__person--you"), "aria-label"),
            "You are by the door — take a seat to join");
  EXPECT_EQ(fake.dom.textContent(find(".doorway__person--you .doorway__name")), "You — take a seat to join");
  // Three words give two initials, those of the first and last.
  EXPECT_EQ(fake.dom.textContent(find(".doorway__person--you .doorway__avatar")), "RP");
  NodeId wren = fake.dom.querySelectorAll(kDocumentTarget, ".doorway__person")[1];
  EXPECT_EQ(fake.dom.getAttribute(wren, "aria-label"), "<i>Wren</i> is by the door");
  EXPECT_EQ(fake.dom.querySelectorAll(wren, "i").size(), 0u) << "a name is text";
  EXPECT_FALSE(fake.dom.hasClass(wren, "doorway__person--in"));
  fake.loop.runFrames(2);
  EXPECT_TRUE(fake.dom.hasClass(wren, "doorway__person--in")) << "faded in two frames later";

  // The counts sit on both sides of each limit, 8 to 9 and 14 to 15. The first list also drops me
  // and w, who do not count while they fade.
  for (auto [count, density] :
       {std::pair{8, ""}, std::pair{9, "snug"}, std::pair{14, "snug"}, std::pair{15, "stacked"}}) {
    doorway.set(people(count));
    EXPECT_EQ(fake.dom.getAttribute(find(".doorway"), "data-density"), density) << count;
  }
}

TEST_F(DoorwayTest, APersonWhoLeavesFadesFor600MsBeforeGoing) {
  Doorway doorway(fake.platform(), room);
  doorway.set(people(2));
  fake.loop.runFrames(2);
  // Keeps p1, so p0 leaves and is still first in the document.
  doorway.set({people(2)[1]});
  EXPECT_EQ(shown(), 2u);
  NodeId leaving = fake.dom.querySelectorAll(kDocumentTarget, ".doorway__person")[0];
  EXPECT_FALSE(fake.dom.hasClass(leaving, "doorway__person--in"));
  fake.loop.advance(599);
  EXPECT_EQ(shown(), 2u);
  fake.loop.advance(1);
  // The timer at 600 ms just posts the removal, so the task must run before the count falls.
  fake.loop.runTasks();
  EXPECT_EQ(shown(), 1u);
}

TEST_F(DoorwayTest, DestroyingItLeavesNothingBehind) {
  // Collected first so that earlier leftovers do not inflate the baseline.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount(),
              timers = fake.loop.pendingTimers();
  {
    Doorway doorway(fake.platform(), room);
    doorway.set(people(3));
    doorway.set(people(1));  // two leaving, mid-fade
  }
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
}

}  // namespace
}  // namespace lanternby
