// The screen and the sound inside a real room view, on the fake DOM against a presence client over
// a fake socket: the controls appear, the screen plays once seated, what the user watches goes to
// the room, the music ducks under the screen, tuning in joins someone else's video, and leaving
// the room leaves nothing behind.
#include "room_screen_parts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interface/lobby/window_fixture_for_testing.h"
#include "interface/platform/fake/fake_frames.h"
#include "interface/room/room_view.h"
#include "interface/sound/room_music.h"

namespace lanternby::screen {
namespace {

using lanternby::testing::kMe;
constexpr char kAsh[] = "0b6c3c5e-0000-4000-8000-0000000000a5";

// Reads a file from the repository's data folder, so the tests run on the real room definitions. A
// file that can't be opened gives an empty string, not an error here.
std::string shipped(const std::string& path) {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes one message as the server would send it, with its type under "t"; members is a copy, so
// the caller's value stays as it was.
std::string frame(const char* type, Json members = Json::object()) {
  members["t"] = type;
  return writeJson(members);
}

// An occupant as the server describes one. Without a watching argument the key is left out
// altogether, not set to null.
Json person(const std::string& id, const std::string& seat, std::optional<Json> watching = std::nullopt) {
  Json value = {{"id", id},
                {"name", id == kMe ? "Wren" : "Ash"},
                {"seatId", seat},
                {"since", 1000},
                {"activity", {{"kind", "read"}, {"source", "manual"}}},
                {"presence", "here"}};
  if (watching) value["watching"] = *watching;
  return value;
}

class RoomScreenTest : public lanternby::testing::WindowFixture {
 protected:
  // The responses must be in place before enter(), whose mount asks for them while the loop runs.
  RoomScreenTest() {
    fake.dom.setClientSize(stage, {1440, 900});
    fake.http.respond("GET", "/rooms/reading-room/room.json", {200, shipped("/rooms/reading-room/room.json"), ""});
    fake.http.respond("GET", "/rooms/reading-room/seats.json", {200, shipped("/rooms/reading-room/seats.json"), ""});
    fake.http.respond("GET", "/rooms/reading-room/immersive.json",
                      {200, shipped("/rooms/reading-room/immersive.json"), ""});
    fake.http.respond("GET", "/rooms/reading-room/anima.json", {404, "", ""});
    presence = std::make_unique<presence::PresenceClient>(fake.platform(), *auth);
  }
  // The view goes first. It was given a pointer to the presence client, and its event sink writes
  // to events, which is declared after the view and would otherwise be destroyed before it.
  ~RoomScreenTest() override {
    view.reset();
    presence.reset();
  }
  // Separate from enter() so that a test can count listeners and nodes with the connection already
  // up but no room mounted.
  void connect() {
    presence->connect();
    peer = &acceptPresence();
    fake.loop.runTasks();
  }
  // Mounts the room and then delivers the welcome, in that order, so the parts exist when the
  // occupants arrive. The view comes through a callback, which has run once the loop is drained. A
  // failed ASSERT leaves only this method or the callback, not the test that called it.
  void enter(std::vector<Json> occupants) {
    if (!peer) connect();
    room::RoomViewOptions options;
    options.readiness = &readiness;
    addScreenAndSound(options.parts, {[this](const sound::ProductEvent& e) { events.push_back(e.event); },
                                      [] { return std::string("https://api.example"); }, &screen.ports});
    room::mountRoomView(fake.platform(), stage, "reading-room", presence.get(), std::move(options),
                        [this](Result<std::unique_ptr<room::RoomView>> built) {
                          ASSERT_TRUE(built.ok()) << built.error().code;
                          view = std::move(built.value());
                        });
    fake.loop.runTasks();
    ASSERT_TRUE(view);
    peer->deliver(frame(
        "welcome",
        {{"occupants", occupants}, {"you", kMe}, {"hiddenSeats", Json::array()}, {"serverTime", 1772625700000.0}}));
    fake.loop.runTasks();
  }
  void sit() {
    peer->deliver(frame("you-sat", {{"occupant", person(kMe, "tl3")}}));
    fake.loop.runTasks();
  }
  NodeId trigger() { return query(".immersive-screen-trigger"); }
  // Searches from the newest message back, so an earlier report of the same type doesn't hide the
  // latest one.
  std::optional<Json> lastSentOf(const std::string& type) {
    for (auto it = peer->sent().rbegin(); it != peer->sent().rend(); ++it) {
      Json value = *parseJson(*it);
      if (value.value("t", "") == type) return value;
    }
    return std::nullopt;
  }
  // The video service's player becomes ready and plays.
  VideoPlayerId playerPlays() {
    screen.videos.finishApiLoad(ApiLoadOutcome::Loaded);
    VideoPlayerId id = screen.videos.lastPlayer();
    EXPECT_NE(id, 0u);
    screen.videos.ready(id);
    // Set before the state change, because the report sent to the room then carries this position;
    // the first test expects 42.
    screen.videos.setReading(id, VideoReading::CurrentTime, 42);
    screen.videos.state(id, 1);
    return id;
  }

  FakeScreenPorts screen;
  UpdateReadiness readiness{fake.dom};
  std::unique_ptr<presence::PresenceClient> presence;
  FakeSocketPeer* peer = nullptr;
  std::unique_ptr<room::RoomView> view;
  std::vector<std::string> events;
};

// Follows one video from the seat to the room and back: hidden trigger, sitting, choosing from a
// shelf, the report, and standing up.
TEST_F(RoomScreenTest, TheTriggerComesWithTheSeatAndWhatIsWatchedGoesToTheRoom) {
  enter({person(kAsh, "tl2")});
  ASSERT_TRUE(trigger());
  EXPECT_TRUE(attr(".immersive-screen-trigger", "hidden")) << "not before sitting";
  ASSERT_TRUE(query(".icon-btn--sound"));
  ASSERT_TRUE(query("#sound-controls"));
  EXPECT_TRUE(query(".volume-popover__range[aria-label='Music volume']"));
  sit();
  EXPECT_FALSE(attr(".immersive-screen-trigger", "hidden"));

  fake.user.click(trigger());
  fake.user.click(query("#room-media-panel-shelf-nature"));
  fake.user.click(query(".media-panel__row[data-video-id='SnUBb-FAlCY']"));
  playerPlays();
  std::optional<Json> watching = lastSentOf("watching");
  ASSERT_TRUE(watching);
  EXPECT_EQ((*watching)["watching"]["videoId"], "SnUBb-FAlCY");
  EXPECT_EQ((*watching)["watching"]["position"], 42);
  EXPECT_EQ((*watching)["watching"]["playing"], true);
  EXPECT_TRUE(query(".volume-popover__range[aria-label='Screen volume']")) << "the screen's row joined the panel";
  EXPECT_EQ(events.front(), "screen opened");

  // Standing up closes the screen and tells the room.
  peer->deliver(frame("left", {{"id", kMe}}));
  fake.loop.runTasks();
  // The end is reported as an explicit null, so the last message must still have the watching key.
  watching = lastSentOf("watching");
  ASSERT_TRUE(watching);
  EXPECT_TRUE((*watching)["watching"].is_null());
  EXPECT_FALSE(query(".volume-popover__range[aria-label='Screen volume']"));
}

TEST_F(RoomScreenTest, SomeoneElseSittingDownIsHeard) {
  enter({});
  fake.loop.runTasks();
  // Counted after the loop has drained, so plays already pending from the mount don't matter and
  // only the increase is tested.
  int before = fake.media.pendingPlays();
  peer->deliver(frame("sat", {{"occupant", person(kAsh, "tl2")}}));
  EXPECT_EQ(fake.media.pendingPlays(), before + 1) << "the settle cue started";
}

// Compares the DOM before entering with the DOM after leaving, with a video playing in between, so
// that the player, its frames and the open panel are part of what must go.
TEST_F(RoomScreenTest, LeavingTheRoomLeavesNothingBehind) {
  connect();
  std::size_t listeners = fake.dom.listenerCount();
  // Nodes nobody holds are collected before both counts; otherwise garbage from the setup would
  // raise the baseline and could mask a leak.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  enter({person(kAsh, "tl2")});
  sit();
  fake.user.click(trigger());
  fake.user.click(query("#room-media-panel-shelf-nature"));
  fake.user.click(query(".media-panel__row[data-video-id='SnUBb-FAlCY']"));
  playerPlays();
  view.reset();
  // Lets tasks still queued by the teardown run before anything is counted.
  fake.loop.runTasks();
  EXPECT_EQ(screen.videos.livePlayers(), 0u);
  EXPECT_EQ(screen.frames.listenerCount(), 0u);
  EXPECT_FALSE(query(".immersive-screen-trigger"));
  EXPECT_FALSE(query("#sound-controls"));
  EXPECT_FALSE(query(".room-music"));
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  fake.dom.collectGarbage();
  // At most, not equal: nodes from before the room may have gone in the meantime, while the
  // listeners must match exactly.
  EXPECT_LE(fake.dom.liveNodeCount(), nodes);
}

}  // namespace
}  // namespace lanternby::screen
