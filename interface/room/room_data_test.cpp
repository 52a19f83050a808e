/*
 * Checks the room readers against the shipped data files, against small broken records, and
 * through the loaders on a fake platform. The shipped files are read from the source tree, so
 * editing them can change the expected names, counts and seats here. The last test covers the disc
 * geometry at both densities.
 */
#include "room_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interface/core/vocabulary/asset_url.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::room {
namespace {

// A file that is missing or does not parse yields a null Json, which the readers refuse, so the
// test fails at its ASSERT and not in here.
Json shipped(const std::string& path) {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return parseJson(text.str()).value_or(Json());
}

TEST(RoomData, TheShippedRoomsRead) {
  auto vale = readRoomManifest(shipped("reading-room/room.json"), "reading-room");
  ASSERT_TRUE(vale);
  EXPECT_EQ(vale->name, "Quiet Vale");
  EXPECT_EQ(vale->plateSize, (PlateSize{2560, 1600}));
  EXPECT_EQ(vale->plate, "/rooms/reading-room/plate.png");
  EXPECT_EQ(vale->vanish, (Vanish{0.5, 0.4}));
  EXPECT_EQ(vale->music, (RoomMusic{"/rooms/reading-room/audio/dusk-harp-loop.mp3", 0.32}));
  // Only their presence is checked, so these values may change in the data without breaking the
  // test.
  EXPECT_TRUE(vale->immersive && vale->environment && vale->depth && vale->avatarFilter);

  auto closed = readRoomManifest(shipped("first-light/room.json"), "first-light");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(closed->plate) << "not open yet";

  auto seats = readSeats(shipped("reading-room/seats.json"));
  ASSERT_TRUE(seats);
  ASSERT_EQ(seats->size(), 18u);
  EXPECT_TRUE(std::is_sorted(seats->begin(), seats->end(), [](const Seat& a, const Seat& b) { return a.z < b.z; }));
  EXPECT_EQ(seats->front().id, "e1") << "the farthest seat first";
  // The seat with the highest z, 1171, comes last. Compared whole, it also pins the order of the
  // fields, with glyphSide before cardSide.
  EXPECT_EQ(seats->back(), (Seat{"dr", 0.8899, 0.7319, 1.22, 1171, Side::Right, Side::Left, "table"}));
}

TEST(RoomData, ManifestRules) {
  const Json base = Json::parse(R"({"id":"r","name":"Room","plateSize":{"w":2560,"h":1600},"plate":"/rooms/r/p.png",
      "depth":"/rooms/r/d.png","vanish":{"x":0.5,"y":0.4},"music":{"src":"/rooms/r/m.mp3","defaultVolume":0.3}})");
  // Changes one member of a valid manifest, so each failure has a single cause. A null value
  // removes the member instead of setting it to null.
  auto with = [&](const char* key, Json value) {
    Json changed = base;
    if (value.is_null())
      changed.erase(key);
    else
      changed[key] = std::move(value);
    return readRoomManifest(changed, "r");
  };
  EXPECT_TRUE(readRoomManifest(base, "r"));
  EXPECT_FALSE(readRoomManifest(base, "other")) << "the id must be the room asked for";
  EXPECT_FALSE(with("name", "  "));
  EXPECT_FALSE(with("plateSize", Json{{"w", 2560.5}, {"h", 1600}}));
  EXPECT_FALSE(with("plateSize", Json{{"w", 0}, {"h", 1600}}));
  EXPECT_FALSE(with("plateSize", nullptr));
  EXPECT_FALSE(readRoomManifest(Json::array(), "r"));

  auto noVanish = with("vanish", Json{{"x", 1.5}, {"y", 0.4}});
  ASSERT_TRUE(noVanish);
  EXPECT_FALSE(noVanish->depth) << "a depth map is no use without its vanishing point";
  // The rule works the other way too: without a depth map the vanishing point goes.
  EXPECT_FALSE(with("depth", nullptr)->vanish);
  EXPECT_FALSE(with("music", Json{{"src", "/m.mp3"}, {"defaultVolume", 2}})->music);
  EXPECT_FALSE(with("music", Json{{"defaultVolume", 0.2}})->music);
  // A plate of the wrong type is treated as absent, and the manifest itself still reads.
  EXPECT_FALSE(with("plate", 7)->plate);
}

TEST(RoomData, BrokenOrRepeatedSeatsAreLeftOut) {
  // Each dropped entry breaks one rule: the second "a" repeats an id, "b" has x above 1, "c" has
  // scale 0, "d" a fractional z, "e" an unknown side, and the seventh has no id. "f" with z 1 then
  // sorts ahead of "a" with z 9.
  auto seats = readSeats(Json::parse(R"({"seats":[
      {"id":"a","x":0.5,"y":0.5,"scale":1,"z":9,"glyphSide":"right","cardSide":"left"},
      {"id":"a","x":0.1,"y":0.1,"scale":1,"z":1,"glyphSide":"right","cardSide":"left"},
      {"id":"b","x":1.2,"y":0.5,"scale":1,"z":2,"glyphSide":"right","cardSide":"left"},
      {"id":"c","x":0.5,"y":0.5,"scale":0,"z":3,"glyphSide":"right","cardSide":"left"},
      {"id":"d","x":0.5,"y":0.5,"scale":1,"z":4.5,"glyphSide":"right","cardSide":"left"},
      {"id":"e","x":0.5,"y":0.5,"scale":1,"z":5,"glyphSide":"up","cardSide":"left"},
      {"x":0.5,"y":0.5,"scale":1,"z":6,"glyphSide":"right","cardSide":"left"},
      {"id":"f","x":0.2,"y":0.3,"scale":0.9,"z":1,"glyphSide":"left","cardSide":"right"}]})"));
  ASSERT_TRUE(seats);
  std::vector<std::string> ids;
  for (const Seat& seat : *seats) ids.push_back(seat.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"f", "a"}));
  EXPECT_EQ(seats->back().z, 9) << "the first seat of an id wins";
  EXPECT_FALSE(readSeats(Json::parse(R"({"seats":{}})")));
}

TEST(RoomData, LoadingThroughTheAssetPrefix) {
  FakePlatform fake;
  fake.http.respond("GET", assetUrl("/rooms/reading-room/seats.json"),
                    HttpResponse{200, writeJson(shipped("reading-room/seats.json")), ""});
  // Valid JSON, but the id is a number, so the fetch succeeds and the reader refuses it: that is
  // "room-data-invalid", not "unavailable".
  fake.http.respond("GET", assetUrl("/rooms/reading-room/room.json"), HttpResponse{200, "{\"id\":7}", ""});
  fake.http.respond("GET", assetUrl("/rooms/gone/seats.json"), HttpResponse{404, "", ""});
  std::vector<std::string> outcomes;
  loadSeats(fake.platform(), "reading-room", nullptr, [&](Result<std::vector<Seat>> seats) {
    outcomes.push_back(seats.ok() ? std::to_string(seats->size()) + " seats" : seats.error().code);
  });
  loadRoomManifest(fake.platform(), "reading-room", nullptr,
                   [&](Result<RoomManifest> room) { outcomes.push_back(room.ok() ? room->name : room.error().code); });
  loadSeats(fake.platform(), "gone", nullptr,
            [&](Result<std::vector<Seat>> seats) { outcomes.push_back(seats.ok() ? "seats" : seats.error().code); });
  AbortController controller;
  // This path has a good answer waiting, so only the abort can keep the callback quiet.
  loadSeats(fake.platform(), "reading-room", controller.signal(),
            [&](Result<std::vector<Seat>>) { outcomes.push_back("aborted"); });
  // The abort has to come before the tasks run, as the signal is looked at when the response
  // arrives.
  controller.abort();
  fake.loop.runTasks();
  // Three outcomes for four loads: the aborted one adds neither a result nor an error.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"18 seats", "room-data-invalid", "room-data-unavailable"}));
}

TEST(RoomData, SeatDiscsFollowTheStage) {
  Seat seat{"tl3", 0.38, 0.547, 1.05, 875, Side::Right, Side::Right, "table"};
  // The last value is the stage scale, about 0.438 screen pixels to a plate pixel.
  StageRect rect{-60, 0, 1121, 700, 1121.0 / 2560};
  SeatDisc standard = seatDisc(rect, seat, 1, true);
  EXPECT_EQ(standard.centre, toScreen(rect, 0.38, 0.547));
  // 105 is the base of 100 plate pixels times the seat's 1.05, which gives about 45.98 on screen
  // before snapping.
  EXPECT_EQ(standard.box, snapDisc(standard.centre.x, standard.centre.y, 105 * rect.scale, 1, true));
  EXPECT_EQ(standard.ringWidth, 2) << "two logical pixels at standard density";
  SeatDisc dense = seatDisc(rect, seat, 2, false);
  // At high density the diameter stays unrounded, and the ring follows the scale: 3.2 × 1.05 ×
  // 0.438 is about 1.47.
  EXPECT_DOUBLE_EQ(dense.box.diameter, 105 * rect.scale);
  EXPECT_DOUBLE_EQ(dense.ringWidth, 3.2 * 1.05 * rect.scale);
}

}  // namespace
}  // namespace lanternby::room
