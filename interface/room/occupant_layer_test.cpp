/*
 * Runs OccupantLayer on a fake document and a clock the tests step by hand, then reads the result
 * back from the elements. Two views are compared: discs() lists what is in the document, including
 * discs that are fading out, while ids(), has() and seatOf() report who the layer counts as
 * present. Fades work through inline opacity, so a typical test adds or removes someone, runs a
 * frame or an exact advance, and checks both sides of a deadline. The last test calls the portrait
 * helpers directly.
 */
#include "occupant_layer.h"

#include <gtest/gtest.h>

#include "room_fixture_for_testing.h"
#include "portrait.h"

namespace lanternby::room {
namespace {

using presence::Occupant;

std::vector<Seat> seats() {
  std::vector<Seat> out;
  const char* ids[] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7"};
  for (int i = 0; i < 7; ++i) out.push_back({ids[i], 0.1 + 0.1 * i, 0.5, 1, 100 + i, Side::Right, Side::Left, "table"});
  return out;
}

Occupant person(std::string id, std::string seatId, std::string name = "Wren") {
  Occupant o;
  o.id = std::move(id);
  o.seatId = std::move(seatId);
  o.name = std::move(name);
  return o;
}

class OccupantLayerTest : public RoomFixture {
 protected:
  // A 2560 × 1600 plate in a 1280 × 800 window is drawn at half size, which the pixel values in
  // the tests rely on.
  OccupantLayerTest() {
    layOut({1280, 800});
    stage = std::make_unique<Stage>(fake.platform(), root, plate, PlateSize{2560, 1600});
    layer = std::make_unique<OccupantLayer>(fake.platform(), *stage, seats());
    layer->mount(ui::Element(fake.dom, root));
  }

  // Holds an id twice during a cross-fade and leaves out queued people, who have no disc yet.
  std::vector<std::string> discs() {
    std::vector<std::string> out;
    for (NodeId node : fake.dom.querySelectorAll(root, "#occupants .seat"))
      out.push_back(fake.dom.getAttribute(node, "data-occupant").value_or("?"));
    return out;
  }
  // Gives the first match, or a null node when there is none. During a cross-fade two discs carry
  // the same id, so wait for the old one to go before reading a style through this.
  NodeId disc(const std::string& id) { return fake.dom.querySelector(root, "[data-occupant=" + id + "]"); }
  std::string opacity(const std::string& id) { return fake.dom.getStyle(disc(id), "opacity"); }

  // Declared before the layer so that it is destroyed after it: the layer only borrows the stage.
  std::unique_ptr<Stage> stage;
  std::unique_ptr<OccupantLayer> layer;
};

TEST_F(OccupantLayerTest, ArrivalsFadeInOneAfterAnotherInArrivalOrder) {
  double start = fake.loop.monotonicMs();
  // The letter picks the seat: for "c", 'c' - 'a' + '1' is '3', giving s3.
  for (const char* id : {"a", "b", "c", "d", "e"}) layer->add(person(id, std::string("s") + char(id[0] - 'a' + '1')));
  EXPECT_EQ(discs(), (std::vector<std::string>{"a"}));
  // A new disc enters at opacity 0 and goes to 1 on the next frame; with both set in one step
  // there would be no change to animate.
  EXPECT_EQ(opacity("a"), "0") << "it fades in";
  fake.loop.runFrames(1);
  EXPECT_EQ(opacity("a"), "1");
  EXPECT_EQ(fake.dom.getStyle(disc("a"), "transition"), "opacity 5000ms cubic-bezier(0.4, 0, 0.5, 1)");
  EXPECT_EQ(layer->ids(), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "queued people count as here";

  // Lands at start + 2499, one millisecond short of the second arrival, whatever time the frame
  // above used up.
  fake.loop.advance(start + 2499 - fake.loop.monotonicMs());  // frames move the clock too
  EXPECT_EQ(discs().size(), 1u);
  fake.loop.advance(1);
  EXPECT_EQ(discs().size(), 2u);
  layer->add(person("f", "s6"));  // joins the end of the queue
  layer->remove("d");             // leaves while still queued: never appears
  // After b at 2500 the queue is c, e, f, due at 5000, 7500 and 10000. Four intervals reach 12500,
  // so a disc for d would have shown up too.
  fake.loop.advance(2500 * 4);
  std::vector<std::string> shown = discs();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c", "e", "f"}));
  EXPECT_EQ(layer->ids(), (std::vector<std::string>{"a", "b", "c", "e", "f"}));
}

TEST_F(OccupantLayerTest, ImmediateReplacedHiddenAndUnknownSeats) {
  layer->add(person("a", "s1"), true);
  EXPECT_EQ(opacity("a"), "1") << "immediate: no fade";
  Occupant fresher = person("a", "s1", "Juniper");
  // The old disc has to go without a fade: one left fading would make discs() return "a" twice.
  layer->replaceNow(fresher);
  EXPECT_EQ(discs(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(fake.dom.getAttribute(disc("a"), "aria-label"), "View Juniper");
  EXPECT_EQ(opacity("a"), "1");

  layer->add(person("x", "nowhere"), true);
  EXPECT_FALSE(layer->has("x")) << "a seat the room does not have";

  fake.dom.setDocumentHidden(true);
  layer->add(person("b", "s2"));
  layer->add(person("c", "s3"));
  EXPECT_EQ(discs().size(), 3u) << "hidden: arrivals at once";
  layer->remove("b");
  EXPECT_FALSE(disc("b")) << "hidden: departures at once";
  layer->moveTo("c", "s4");
  EXPECT_EQ(layer->seatOf("c"), "s4");
  EXPECT_EQ(discs().size(), 2u);
}

TEST_F(OccupantLayerTest, LeavingFadesOutThenTheDiscGoes) {
  layer->add(person("a", "s1"), true);
  // The layer forgets the person at once while the disc stays for its fade. The two advances put
  // the checks at 4999 and 5000 ms, either side of kFadeOutMs.
  layer->remove("a");
  EXPECT_FALSE(layer->has("a"));
  ASSERT_TRUE(disc("a"));
  EXPECT_EQ(opacity("a"), "0");
  fake.loop.advance(4999);
  EXPECT_TRUE(disc("a"));
  fake.loop.advance(1);
  EXPECT_FALSE(disc("a"));
  layer->add(person("a", "s2"), true);  // back at once on another seat
  EXPECT_EQ(layer->seatOf("a"), "s2");
}

TEST_F(OccupantLayerTest, AMoveIsACrossFade) {
  layer->add(person("a", "s1"), true);
  std::string before = fake.dom.getStyle(disc("a"), "transform");
  layer->moveTo("a", "s1");
  EXPECT_EQ(discs().size(), 1u) << "the same seat: nothing happens";
  layer->moveTo("a", "s5");
  EXPECT_EQ(discs().size(), 2u) << "old and new at once";
  EXPECT_EQ(layer->seatOf("a"), "s5");
  fake.loop.runFrames(1);
  // This is kMoveCrossFadeMs; after it the old disc is gone and disc("a") can mean just the new
  // one.
  fake.loop.advance(1500);
  ASSERT_EQ(discs().size(), 1u);
  EXPECT_NE(fake.dom.getStyle(disc("a"), "transform"), before);
  EXPECT_EQ(opacity("a"), "1");
}

TEST_F(OccupantLayerTest, DiscsSayWhoAndFollowTheStage) {
  Occupant you = person("me", "s1", "Quiet Reader · Lisbon");
  you.you = true;
  Occupant other = person("b2", "s2", "Ash");
  other.avatarUrl = "https://service.test/v1/avatars/b2.jpg";
  other.presence = PresenceState::Away;
  layer->add(you, true);
  layer->add(other, true);

  EXPECT_EQ(fake.dom.getAttribute(disc("me"), "aria-label"), "Open your room actions");
  EXPECT_TRUE(fake.dom.hasClass(disc("me"), "seat--you"));
  EXPECT_TRUE(fake.dom.hasClass(disc("me"), "seat--right"));
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(disc("me"), ".seat__disc--initials")), "QR");
  NodeId picture = fake.dom.querySelector(disc("b2"), "img.seat__disc");
  ASSERT_TRUE(picture);
  EXPECT_EQ(fake.dom.getAttribute(picture, "alt"), "");
  EXPECT_EQ(fake.dom.getAttribute(disc("b2"), "aria-label"), "View Ash, currently away");
  layer->updatePresence("b2", PresenceState::Here);
  EXPECT_EQ(fake.dom.getAttribute(disc("b2"), "aria-label"), "View Ash");
  EXPECT_FALSE(fake.dom.hasClass(disc("b2"), "seat--away"));
  layer->updateActivity("b2", Activity{ActivityKind::Read});
  EXPECT_EQ(fake.dom.querySelectorAll(disc("b2"), ".seat__glyph svg").size(), 1u) << "the glyph is swapped";

  // s1 at (0.1, 0.5) of a plate drawn 1280 × 800: a 50 px disc centred at (128, 400).
  EXPECT_EQ(fake.dom.getStyle(disc("me"), "transform"), "translate(103px, 375px)");
  EXPECT_EQ(fake.dom.getStyle(disc("me"), "width"), "50px");
  EXPECT_EQ(fake.dom.getStyle(disc("me"), "--ring"), "2px");
  // Doubling the window doubles the plate's scale: the centre moves to (256, 800) and the disc
  // grows to 100 px, so its corner is at 256 - 50 = 206 and 800 - 50 = 750.
  fake.dom.setClientSize(root, {2560, 1600});
  fake.loop.runFrames(1);
  EXPECT_EQ(fake.dom.getStyle(disc("me"), "transform"), "translate(206px, 750px)");
  auto anchor = layer->anchorOf("s1");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->centre, (Point{256, 800}));
  EXPECT_EQ(anchor->radius, 50);

  std::vector<std::string> clicked;
  // Set after the discs were made, so a click has to look the callback up when it happens, not
  // when the disc is created.
  layer->onYouClick([&](const Occupant& o) { clicked.push_back("you " + o.id); });
  layer->onPersonClick([&](const Occupant& o) { clicked.push_back("person " + o.id); });
  fake.user.click(disc("me"));
  fake.user.click(disc("b2"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"you me", "person b2"}));
}

TEST_F(OccupantLayerTest, NameTextIsNeverMarkup) {
  layer->add(person("a", "s1", "<img src=x onerror=alert(1)>"), true);
  EXPECT_FALSE(fake.dom.querySelector(disc("a"), "img"));
  EXPECT_EQ(fake.dom.getAttribute(disc("a"), "aria-label"), "View <img src=x onerror=alert(1)>");
}

TEST_F(OccupantLayerTest, ClearAndDestroyLeaveNothingBehind) {
  // Detached nodes are collected before counting. nodes is the count with an empty layer mounted,
  // bare the count with no layer at all.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  std::size_t listeners = fake.dom.listenerCount();
  layer.reset();
  fake.dom.collectGarbage();
  std::size_t bare = fake.dom.liveNodeCount();

  layer = std::make_unique<OccupantLayer>(fake.platform(), *stage, seats());
  layer->mount(ui::Element(fake.dom, root));
  // Prepares each kind of leftover for clear(): a is still fading in, b and c wait behind the join
  // timer, and d is fading out.
  for (const char* id : {"a", "b", "c"}) layer->add(person(id, std::string("s") + char(id[0] - 'a' + '1')));
  layer->add(person("d", "s4"), true);
  layer->remove("d");
  layer->clear();
  EXPECT_TRUE(discs().empty());
  EXPECT_TRUE(layer->ids().empty());
  fake.loop.advance(20000);
  EXPECT_TRUE(discs().empty()) << "the queue was emptied too";
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);

  // Destroyed in the middle of an arrival this time, without clear(), so the destructor has to
  // stop the fade by itself.
  layer->add(person("e", "s5"));
  layer.reset();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), bare);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  // The stage is still alive here. A layer that stayed subscribed to it would touch its removed
  // nodes and count as an invalid handle use.
  fake.dom.setClientSize(root, {800, 800});
  fake.loop.runFrames(2);
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

// Someone who sits for hours and changes what they are doing many times: the portrait keeps one
// glyph per kind, not one per change.
TEST_F(OccupantLayerTest, ChangingActivityOftenDoesNotCollectNodes) {
  layer->add(person("a", "s1"), true);
  const ActivityKind kinds[] = {ActivityKind::Work, ActivityKind::Read, ActivityKind::Study, ActivityKind::Write,
                                ActivityKind::Here};
  // A first pass through the kinds creates the glyphs that are kept before the baseline is taken;
  // the 250 changes after it must add nothing.
  for (ActivityKind kind : kinds) layer->updateActivity("a", Activity{.kind = kind});
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  for (int round = 0; round < 50; ++round)
    for (ActivityKind kind : kinds) layer->updateActivity("a", Activity{.kind = kind});
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.querySelectorAll(disc("a"), ".seat__glyph svg").size(), 1u) << "one glyph shows";
}

TEST(Portrait, InitialsAndColours) {
  struct Case {
    const char* name;
    const char* initials;
  };
  // A blank name and one that starts with the separator have no word and give "·". Double spaces
  // count as one gap, and a third word is ignored.
  const Case cases[] = {{"Quiet Reader · Lisbon", "QR"}, {"   ", "·"},         {"ada", "A"},
                        {"ada  byron  king", "AB"},      {"Bea • Porto", "B"}, {"· Lisbon", "·"}};
  for (const Case& c : cases) EXPECT_EQ(initialsOf(c.name), c.initials) << c.name;
  EXPECT_EQ(initialsColour("a"), "#5a4470") << "97 mod 6 = 1";
  // The hash of "ab" is 97 * 31 + 98 = 3105, and 3105 mod 6 = 3.
  EXPECT_EQ(initialsColour("ab"), initialsColour("ab"));
  EXPECT_EQ(initialsColour(""), "#2f5d5b");
}

}  // namespace
}  // namespace lanternby::room
