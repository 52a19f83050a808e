// The room picture inside the room view: the lake starts only once the user is seated and keeps
// the service's clock, the ambient layer starts after the room is composed, and both go with the
// view.
#include "scene_parts.h"

#include "environment_manifest.h"
#include "interface/lobby/window_fixture_for_testing.h"
#include "room_view.h"
#include "scene_fixture_for_testing.h"

namespace lanternby::room {
namespace {

using lanternby::testing::kMe;

constexpr char kEnvironment[] = "/rooms/reading-room/environment.json";

Json me() {
  return Json{{"id", kMe},
              {"name", "Wren"},
              {"seatId", "tl3"},
              {"since", 1000},
              {"activity", {{"kind", "read"}, {"source", "manual"}}},
              {"presence", "here"}};
}

// `you` is sent either way; not being seated shows only as an empty occupant list. When seated,
// the one occupant carries the same kMe id.
std::string welcome(bool seated, double serverTime) {
  Json occupants = Json::array();
  if (seated) occupants.push_back(me());
  return writeJson(Json{{"t", "welcome"},
                        {"occupants", occupants},
                        {"you", kMe},
                        {"hiddenSeats", Json::array()},
                        {"serverTime", serverTime}});
}

// Mounts the room view on the fake platform with the shipped room files, while the test plays the
// service at the other end of the presence socket.
class ScenePartsTest : public lanternby::testing::WindowFixture {
 protected:
  ScenePartsTest() {
    fake.dom.setClientSize(stage, {1440, 900});
    // Responses are registered here because mounting happens later, in enter().
    fake.http.respond("GET", "/rooms/reading-room/seats.json",
                      {200, shippedRoomFile("seats.json"), "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/anima.json",
                      {200, shippedRoomFile("anima.json"), "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/room.json", {200, shippedRoomFile("room.json"), "application/json"});
    fake.http.respond("GET", kEnvironment, {200, shippedRoomFile("environment.json"), "application/json"});
    fake.page.setLocation("http://localhost/?water=shader");
    presence = std::make_unique<presence::PresenceClient>(fake.platform(), *auth);
  }
  ~ScenePartsTest() override {
    // The view was given a raw pointer to the presence client, so it goes first.
    view.reset();
    presence.reset();
  }
  // Brings the room to a settled state: connect, mount, welcome, then frames and loading. The
  // parts must be added before `options` is moved into the mount call.
  void enter(bool seated, double serverTime) {
    presence->connect();
    peer = &acceptPresence();
    RoomViewOptions options;
    addScenePicture(options.parts);
    mountRoomView(fake.platform(), stage, "reading-room", presence.get(), std::move(options),
                  [this](Result<std::unique_ptr<RoomView>> built) {
                    // A failed build leaves `view` null, which the assertion after runTasks
                    // reports.
                    if (built.ok()) view = std::move(built.value());
                  });
    fake.loop.runTasks();
    ASSERT_TRUE(view);
    peer->deliver(welcome(seated, serverTime));
    // Frames come first because settleLoading runs tasks, idle callbacks and image answers but no
    // frames, and the ambient layer waits for two.
    fake.loop.runFrames(2);
    settleLoading(fake);
  }

  std::unique_ptr<presence::PresenceClient> presence;
  FakeSocketPeer* peer = nullptr;
  std::unique_ptr<RoomView> view;
};

TEST_F(ScenePartsTest, TheAmbientLayerComesWithTheRoomButTheLakeWaitsForASeat) {
  enter(false, fake.loop.nowMs());
  // The extra two seconds and second settling give a lake that was merely late the chance to
  // appear, so its absence means something.
  fake.loop.advance(2000);
  settleLoading(fake);
  EXPECT_NE(query(".ambient .glow"), 0u) << "two frames and an idle moment after composing";
  EXPECT_TRUE(fake.graphics.glContexts().empty()) << "not seated: no lake";
  EXPECT_EQ(query("#environment"), 0u);
}

TEST_F(ScenePartsTest, ASeatedWelcomeStartsTheLake) {
  enter(true, fake.loop.nowMs());
  // enter() ends without running frames after loading, so these give the lake its chance to draw.
  fake.loop.runFrames(3);
  NodeId lake = query("#environment");
  ASSERT_NE(lake, 0u);
  EXPECT_TRUE(fake.dom.hasClass(lake, "environment--visible"));
  EXPECT_FALSE(fake.graphics.glContexts().back()->draws().empty());
}

TEST_F(ScenePartsTest, TheLakeFollowsTheServicesClockNotThisMachines) {
  double welcomedAt = fake.loop.nowMs();
  // In milliseconds, like the loop's clock.
  double serviceNow = welcomedAt + 50'000;  // the service's clock is 50 s ahead of this machine's
  enter(true, serviceNow);
  fake.loop.runFrames(3);
  ASSERT_FALSE(fake.graphics.glContexts().empty());
  FakeGlContext* gl = fake.graphics.glContexts().back();
  ASSERT_FALSE(gl->draws().empty());
  EnvironmentManifest manifest =
      readEnvironmentManifest(parseJson(shippedRoomFile("environment.json")).value()).value();
  // Service time at the welcome plus the time elapsed here since, in seconds. If the welcome came
  // at 1000 ms and the loop now reads 1048, this is (51000 + 48) / 1000 = 51.048; this machine's
  // clock alone would give 1.048.
  double roomSeconds = (serviceNow + (fake.loop.nowMs() - welcomedAt)) / 1000;
  ShimmerPhases expected = shimmerPhases(*manifest.layers[1].shimmer, roomSeconds);
  // The last draw is the one closest to the loop's present time, which the expected phases are
  // worked out for.
  std::vector<float> drawn = gl->draws().back().uniforms.at("uPhaseB");
  EXPECT_NEAR(drawn[1], expected.b[1], 5e-3) << "within a frame of the service's time";
}

TEST_F(ScenePartsTest, LeavingTheRoomTakesThePictureWithIt) {
  enter(true, fake.loop.nowMs());
  fake.loop.runFrames(3);
  // Without a lake present first, the zero checks below would pass for nothing.
  ASSERT_NE(query("#environment"), 0u);
  view.reset();
  fake.loop.runTasks();
  EXPECT_EQ(query("#environment"), 0u);
  EXPECT_EQ(query(".ambient"), 0u);
  // A frame callback still pending would mean something outlived the view. The fake keeps its
  // contexts after the view is gone, so their live objects can still be counted.
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
  for (FakeGlContext* context : fake.graphics.glContexts()) EXPECT_EQ(context->liveObjects(), 0u);
}

}  // namespace
}  // namespace lanternby::room
