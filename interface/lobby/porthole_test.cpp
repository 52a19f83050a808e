// The porthole and the crossing in the lobby on the fake DOM: its frame and parallax, the
// approach, its idle redraws, conceal and reveal, its failures, the picture cache, the entry
// through the crossing and what destroying leaves behind.
#include "porthole.h"

#include <cmath>

#include "interface/lobby/lobby.h"
#include "interface/lobby/scene_hooks.h"
#include "interface/lobby/window_fixture_for_testing.h"
#include "interface/room/scene_fixture_for_testing.h"

namespace lanternby::testing {
namespace {

// Unlike the base fixture's manifest, this one names a vanishing point. The fixture below both
// serves it over HTTP and parses it directly into `room`.
constexpr char kVanishingRoom[] =
    R"({"id":"reading-room","name":"Quiet Vale","plate":"/rooms/reading-room/plate.png","plateSize":{"w":2560,"h":1600},
        "depth":"/rooms/reading-room/depth-dolly.png","vanish":{"x":0.5,"y":0.4}})";
// Two lights, which the reveal test expects to find again as a uLightCount of 2.
constexpr char kAnima[] = R"({"lights":[
  {"id":"a","x":0.5,"y":0.4,"r":0.07,"period":8,"kind":"lamp"},
  {"id":"b","x":0.2,"y":0.6,"r":0.03,"period":5,"kind":"flame"}]})";

room::SceneTuning tuning;

// The resting plate is 1280 by 800 with its vanishing point at (0.5 * 1280, 0.4 * 800) = (640,
// 320). The disc has its centre at (400, 300) and a radius of 150, hence the scissor from (250,
// 150) with sides of 300.
TEST(PortholeFrameTest, AtRestTheWholeRoomSitsInsideTheDiscAndFullyApproachedItIsTheRoom) {
  room::RestingFrame rest{{640, 320}, {1280, 800}};
  room::Vanish vanish{0.5, 0.4};
  room::DollyFrame atRest = portholeFrame(tuning, rest, vanish, {400, 300}, 150, 0, {});
  // The disc's diameter over the plate's height, 300 / 800 = 0.375, times the remaining factors
  // gives about 0.4194.
  double restZoom = 300.0 / 800 * 1.05 * 1.0971 / 1.03;
  EXPECT_NEAR(atRest.zoom, restZoom, 1e-12);
  EXPECT_DOUBLE_EQ(atRest.pull, tuning.restPull);
  // The plate's middle lies 0.5 - 0.4 = 0.1 of its height, 80 px, below the vanishing point. At
  // this zoom that is about 34.56 px, so the anchor sits above the disc's centre, at about 265.44.
  EXPECT_NEAR(atRest.anchor.y, 300 - 0.1 * 800 * restZoom * 1.03, 1e-9) << "the plate's middle at the centre";
  EXPECT_DOUBLE_EQ(atRest.lens->k, tuning.lensK);
  EXPECT_EQ(*atRest.scissor, (Rect{250, 150, 300, 300}));
  EXPECT_DOUBLE_EQ(atRest.brightness, 0.83);
  EXPECT_DOUBLE_EQ(atRest.saturation, 0.89);

  // At approach 1 the zoom is 1 and the lens is gone, while the anchor is the disc's centre
  // itself, without the offset it had at rest.
  room::DollyFrame near = portholeFrame(tuning, rest, vanish, {400, 300}, 150, 1, {});
  EXPECT_DOUBLE_EQ(near.zoom, 1);
  EXPECT_DOUBLE_EQ(near.pull, tuning.pull);
  EXPECT_EQ(near.anchor, (room::Point{400, 300}));
  EXPECT_DOUBLE_EQ(near.lens->k, 0);
}

TEST(PortholeFrameTest, TheCursorShiftsNothingAtTheCentreOrBeyondThreeRadii) {
  room::Point centre{400, 300};
  EXPECT_EQ(cursorShiftTarget(tuning, centre, 100, 400, 300), (room::Point{0, 0}));
  EXPECT_EQ(cursorShiftTarget(tuning, centre, 100, 400 + 300, 300), (room::Point{0, 0}));
  EXPECT_EQ(cursorShiftTarget(tuning, centre, 100, 400 + 900, 300 - 900), (room::Point{0, 0}));
  // 150 px to the right is half of the 300 px reach (three radii of 100), so the expected shift is
  // -0.0015 across and nothing down.
  room::Point right = cursorShiftTarget(tuning, centre, 100, 550, 300);
  EXPECT_NEAR(right.x, -0.5 * 0.006 * 0.5, 1e-12) << "against the cursor, strongest half-way out";
  EXPECT_DOUBLE_EQ(right.y, 0);
}

// Places a disc at (250, 150) with sides of 300, so its centre is (400, 300) and its radius 150;
// the expected clip path, glass position and pointer distances below follow from these numbers.
// The stage comes from the base fixture, whose constructor runs first.
class PortholeTest : public WindowFixture {
 protected:
  PortholeTest() {
    fake.page.setWindowSize({1280, 720});
    fake.http.respond("GET", "/rooms/reading-room/room.json", {200, kVanishingRoom, "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/anima.json", {200, kAnima, "application/json"});
    lobbyElement = fake.dom.createElement("div");
    fake.dom.setAttribute(lobbyElement, "class", "lobby");
    fake.dom.appendChild(stage, lobbyElement);
    disc = fake.dom.createElement("span");
    fake.dom.appendChild(lobbyElement, disc);
    fake.dom.setRect(disc, {250, 150, 300, 300});
    room = *room::readRoomManifest(parseJson(kVanishingRoom).value(), "reading-room");
  }
  // Creates a porthole and plays its loading through to the answer. The callback writes to locals
  // of this function, so it has to run before the return. `called` tells an answer of null, which
  // the failure test expects, from no answer at all, since both leave `made` empty.
  std::unique_ptr<Porthole> create() {
    std::unique_ptr<Porthole> made;
    bool called = false;
    pending = createPorthole(fake.platform(), assets, disc, room, tuning, [&](std::unique_ptr<Porthole> view) {
      called = true;
      made = std::move(view);
    });
    room::settleLoading(fake);
    EXPECT_TRUE(called);
    return made;
  }
  NodeId canvas() { return fake.dom.querySelector(stage, ".porthole__canvas"); }
  // Null while there is no canvas, so tests assert that the porthole exists before they use it.
  FakeGlContext* gl() { return canvas() ? fake.graphics.glContextOf(canvas()) : nullptr; }
  // Sent to the window rather than the disc, because the parallax reaches three radii, 450 px
  // here, and so well beyond the disc's edge.
  void pointer(double x, double y) {
    DomEvent move;
    move.type = "pointermove";
    move.clientX = x;
    move.clientY = y;
    fake.dom.dispatchEvent(kWindowTarget, move, false);
  }

  // Members are destroyed in reverse order: `pending` ends first, then the cache goes while the
  // base's fake platform, through which it releases its elements, still exists.
  PortholeAssets assets{fake.platform()};
  NodeId lobbyElement = 0, disc = 0;
  room::RoomManifest room;
  Registration pending;
};

TEST_F(PortholeTest, RevealsOverTheDiscAndKeepsTheLampsAliveAtTwelveFramesASecond) {
  auto view = create();
  ASSERT_TRUE(view);
  ASSERT_NE(canvas(), 0u);
  fake.dom.setClientSize(canvas(), {1280, 720});
  EXPECT_EQ(fake.dom.getAttribute(canvas(), "aria-hidden"), "true");
  view->reveal();
  EXPECT_EQ(fake.dom.getStyle(canvas(), "clip-path"), "circle(150px at 400px 300px)");
  EXPECT_FALSE(fake.dom.hasClass(canvas(), "porthole__canvas--visible")) << "shown on the next frame";
  fake.loop.runFrames(1);
  EXPECT_TRUE(fake.dom.hasClass(canvas(), "porthole__canvas--visible"));
  NodeId glass = fake.dom.querySelector(stage, ".porthole__glass");
  EXPECT_FALSE(fake.dom.hasClass(glass, "porthole__glass--hidden"));
  EXPECT_EQ(fake.dom.getStyle(glass, "left"), "250px");
  EXPECT_NE(fake.dom.querySelector(glass, ".portal__rim"), 0u);
  // Drops the draws made by the reveal, so that the count covers just the following second.
  gl()->clearDraws();
  fake.loop.advance(1000);
  EXPECT_NEAR(static_cast<double>(gl()->draws().size()), 12, 1);
  EXPECT_EQ(gl()->draws().back().uniforms.at("uLightCount"), std::vector<float>{2});
}

TEST_F(PortholeTest, HoveringInAndOutReversesTheApproachFromWhereItWas) {
  auto view = create();
  ASSERT_TRUE(view);
  view->reveal();
  fake.loop.runFrames(1);
  view->approach(true);
  fake.loop.runFrames(15);  // about 240 of 620 ms
  double reached = view->dived();
  EXPECT_GT(reached, 0.1);
  EXPECT_LT(reached, 0.9);
  view->approach(false);
  fake.loop.runFrames(1);
  EXPECT_NEAR(view->dived(), reached, 0.02) << "no jump on reversal";
  fake.loop.runFrames(60);
  EXPECT_DOUBLE_EQ(view->dived(), 0);
  view->approach(true);
  fake.loop.runFrames(60);
  EXPECT_DOUBLE_EQ(view->dived(), 1);
  // Once the approach has arrived, no animation may keep running.
  EXPECT_FALSE(view->animatingForTesting());
}

TEST_F(PortholeTest, ThePointerMovesTheParallaxAndConcealingStopsListeningAndDrawing) {
  auto view = create();
  ASSERT_TRUE(view);
  view->reveal();
  fake.loop.runFrames(1);
  pointer(625, 300);  // half-way to three radii
  // The shift eases towards its target, so it gets 80 frames to come within the tolerance. With x
  // at 625 the pointer is 225 of 450 px out, which gives -0.0015.
  fake.loop.runFrames(80);
  EXPECT_NEAR(view->shiftForTesting().x, -0.5 * 0.006 * 0.5, 1e-5);
  EXPECT_LT(gl()->draws().back().uniforms.at("uShift")[0], 0);
  view->conceal();
  EXPECT_FALSE(fake.dom.hasClass(canvas(), "porthole__canvas--visible"));
  // Counted after concealing; neither a pointer move, a second of timers nor ten frames may add to
  // it.
  std::size_t draws = gl()->draws().size();
  pointer(400, 300);
  fake.loop.advance(1000);
  fake.loop.runFrames(10);
  EXPECT_EQ(gl()->draws().size(), draws);
  // Even on the same disc, retargeting must discard the shift left from before the concealment.
  view->retarget(disc);
  EXPECT_EQ(view->shiftForTesting(), (room::Point{0, 0}));
  view->reveal();
  fake.loop.runFrames(2);
  EXPECT_GT(gl()->draws().size(), draws);
}

// Both changes of visibility are checked without running a frame in between: the canvas hides as
// soon as the context is lost and shows as soon as it is restored, unlike the first reveal, which
// waits for a frame.
TEST_F(PortholeTest, ALostContextShowsTheStillPortalAndARestoredOneDrawsAgain) {
  auto view = create();
  ASSERT_TRUE(view);
  view->reveal();
  fake.loop.runFrames(1);
  gl()->loseContext();
  EXPECT_FALSE(fake.dom.hasClass(canvas(), "porthole__canvas--visible"));
  gl()->clearDraws();
  fake.loop.advance(1000);
  EXPECT_TRUE(gl()->draws().empty());
  gl()->restoreContext();
  EXPECT_TRUE(fake.dom.hasClass(canvas(), "porthole__canvas--visible"));
  fake.loop.advance(500);
  EXPECT_FALSE(gl()->draws().empty());
}

// Covers three causes: no depth map, no WebGL and a picture that fails to load. In each case the
// caller must get a null view.
TEST_F(PortholeTest, FailuresLeaveTheStillPortal) {
  room::RoomManifest flat = room;
  flat.depth.reset();
  bool called = false;
  pending = createPorthole(fake.platform(), assets, disc, flat, tuning, [&](std::unique_ptr<Porthole> view) {
    called = true;
    EXPECT_FALSE(view);
  });
  EXPECT_TRUE(called) << "a room without depth data has no porthole, at once";

  fake.graphics.setWebGlAvailable(false);
  EXPECT_FALSE(create());
  EXPECT_EQ(canvas(), 0u) << "the canvas is removed";
  fake.graphics.setWebGlAvailable(true);

  fake.http.respond("GET", "/rooms/reading-room/room.json", {200, kVanishingRoom, "application/json"});
  room::RoomManifest other = room;
  // The cache goes by room id, so a new id makes a new entry although the plate's address is the
  // same. Its depth map is the address made to fail.
  other.id = "other";
  other.depth = "/rooms/other/depth.png";
  std::unique_ptr<Porthole> made;
  pending = createPorthole(fake.platform(), assets, disc, other, tuning,
                           [&](std::unique_ptr<Porthole> view) { made = std::move(view); });
  room::settleLoading(fake, {"/rooms/other/depth.png"});
  EXPECT_FALSE(made);
  // The remaining pair was loaded by the create() above, whose pictures stay cached although no
  // porthole came of them.
  EXPECT_EQ(assets.cachedRoomsForTesting(), std::vector<std::string>{"reading-room"}) << "a failed load is forgotten";
}

// After a and b the order is b, a; asking for a again makes it a, b; c then pushes out b and
// leaves c, a.
TEST(PortholeAssetsTest, KeepsTwoRoomsAndEvictsTheLeastRecent) {
  FakePlatform fake;
  PortholeAssets assets(fake.platform());
  // Holds the registrations for the whole test, since ending one would drop its callback.
  std::vector<Registration> loads;
  int ready = 0;
  auto load = [&](const std::string& id) {
    loads.push_back(
        assets.load(id, "/" + id + "/p.png", "/" + id + "/d.png", [&](auto images) { ready += images.ok(); }));
    room::settleLoading(fake);
  };
  load("a");
  load("b");
  load("a");  // a hit, now the most recent
  EXPECT_EQ(ready, 3);
  load("c");
  EXPECT_EQ(assets.cachedRoomsForTesting(), (std::vector<std::string>{"c", "a"}));
}

// Mounts the complete lobby with the real scene hooks. Those hooks make their own picture cache,
// so the `assets` member of the base class plays no part here.
class LobbyPortholeTest : public PortholeTest {
 protected:
  // Connects presence before mounting, since acceptPresence() answers the latest socket. The
  // tasks, frames and loading that follow bring the lobby to the point where its active portal is
  // drawn live.
  void mountLobby() {
    presence = std::make_unique<presence::PresenceClient>(fake.platform(), *auth);
    presence->connect();
    LobbyRequest request;
    request.stage = stage;
    request.places = readPlaces(kShippedPlaces);
    request.presence = presence.get();
    request.enter = [this](const std::string& placeId) { entered.push_back(placeId); };
    request.signal = controller.signal();
    request.hooks = sceneLobbyHooks(fake.platform());
    // Qualified because this method's own name hides the free function.
    lanternby::mountLobby(fake.platform(), std::move(request),
                          [this](std::unique_ptr<Screen> built) { lobby = std::move(built); });
    acceptPresence();
    fake.loop.runTasks();
    fake.loop.runFrames(2);
    room::settleLoading(fake);
  }
  NodeId activePortal() { return fake.dom.querySelector(stage, ".portal--active"); }

  // Declared before `lobby`, so it is destroyed after the screen that was given a pointer to it.
  std::unique_ptr<presence::PresenceClient> presence;
  AbortController controller;
  std::unique_ptr<Screen> lobby;
  std::vector<std::string> entered;
};

TEST_F(LobbyPortholeTest, TheActivePortalShowsTheRoomLiveAndEnteringDivesIntoIt) {
  mountLobby();
  ASSERT_TRUE(lobby);
  NodeId portal = activePortal();
  ASSERT_NE(portal, 0u);
  EXPECT_TRUE(fake.dom.hasClass(portal, "portal--rendered"));
  ASSERT_NE(canvas(), 0u);
  fake.dom.setClientSize(canvas(), {1280, 720});
  fake.loop.runFrames(2);
  EXPECT_TRUE(fake.dom.hasClass(canvas(), "porthole__canvas--visible"));

  fake.user.click(portal);
  EXPECT_NE(fake.dom.querySelector(stage, ".crossing__finish"), 0u);
  EXPECT_TRUE(fake.dom.hasClass(fake.dom.querySelector(stage, ".porthole__glass"), "porthole__glass--hidden"));
  // 40 frames are about 640 ms, short of the 1.5 s; with the next 70 it is about 1760 ms, and the
  // entry must have happened exactly once.
  fake.loop.runFrames(40);
  EXPECT_TRUE(entered.empty()) << "the move takes 1.5 s";
  fake.loop.runFrames(70);
  EXPECT_EQ(entered, std::vector<std::string>{"reading-room"});
}

TEST_F(LobbyPortholeTest, WithReducedMotionTheEntryIsThePlainFade) {
  // Set before mounting, so the preference holds from the lobby's first moment.
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  mountLobby();
  fake.user.click(activePortal());
  EXPECT_EQ(fake.dom.querySelector(stage, ".crossing__finish"), 0u);
  fake.loop.advance(620);
  EXPECT_EQ(entered, std::vector<std::string>{"reading-room"});
}

TEST_F(LobbyPortholeTest, DestroyingTheLobbyLeavesNothingBehind) {
  // The baseline is taken after a collection and before mounting, so it includes the fixture's own
  // nodes but no leftovers.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount();
  mountLobby();
  fake.user.click(activePortal());
  // About 160 ms into the 1.5 s move, so the lobby is destroyed while the crossing is still
  // running.
  fake.loop.runFrames(10);
  lobby.reset();
  // After the lobby, which uses the client through a plain pointer.
  presence.reset();
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
}

}  // namespace
}  // namespace lanternby::testing
