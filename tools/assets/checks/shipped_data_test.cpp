// The room data files under data/ follow their field rules, name rooms and
// files that exist, and agree with each other.
#include "manifest_checks.h"
#include "png_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace lanternby::assets;
using nlohmann::json;

namespace {

// kRoom below is built from this string. Constants in one source file are initialised from top to
// bottom, so kData has to stay above it.
const std::string kData = std::string(LANTERNBY_SOURCE_DIR) + "/data";
const std::string kRoom = kData + "/rooms/reading-room";

// A file that does not parse fails the test here, yet the discarded value is still returned:
// gtest's ASSERT macros work only in functions that return void. Callers therefore carry on with
// whatever came back.
json load(const std::string& path) {
  json value = parseJsonFile(path);
  EXPECT_FALSE(value.is_discarded()) << path << " is not JSON";
  return value;
}

// Each problem starts on its own indented line after the file name in a failure message. An empty
// list gives an empty string.
std::string joined(const Problems& problems) {
  std::string out;
  for (auto& p : problems) out += "\n  " + p;
  return out;
}

}  // namespace

TEST(ShippedData, EveryFileFollowsItsRules) {
  struct Case {
    std::string path;
    // std::function lets plain check functions share the table with lambdas that also pass the
    // folder name a room's id must equal.
    std::function<Problems(const json&)> check;
  };
  const Case cases[] = {
      {kData + "/places.json", checkPlaces},
      {kRoom + "/room.json", [](const json& j) { return checkRoomManifest(j, "reading-room"); }},
      {kData + "/rooms/first-light/room.json", [](const json& j) { return checkRoomManifest(j, "first-light"); }},
      {kData + "/rooms/the-long-room/room.json", [](const json& j) { return checkRoomManifest(j, "the-long-room"); }},
      {kRoom + "/seats.json", checkSeats},
      {kRoom + "/environment.json", checkEnvironment},
      {kRoom + "/anima.json", checkAnima},
      {kRoom + "/immersive.json", checkImmersive},
  };
  // EXPECT rather than ASSERT, so one bad file does not hide the problems of those after it.
  for (auto& c : cases) {
    auto problems = c.check(load(c.path));
    EXPECT_TRUE(problems.empty()) << c.path << joined(problems);
  }
}

// The checks themselves must catch broken files, or the test above proves nothing.
TEST(ShippedData, ChecksRefuseBrokenFiles) {
  struct Case {
    const char* what;
    std::string file;
    // Edits the parsed copy in memory; the file on disk is never touched.
    std::function<void(json&)> breakIt;
    std::function<Problems(const json&)> check;
    std::string expected;  // a problem that must be reported (substring)
  };
  auto room = [](const json& j) { return checkRoomManifest(j, "reading-room"); };
  // Each case spoils a shipped file in one place, apart from the last, which spoils two. The
  // indices must exist in the shipped data: on a mutable array, nlohmann's [] fills a gap with
  // nulls instead of failing, so a file that became too short would be broken in a different way
  // than the case says.
  const Case cases[] = {
      {"blank place name", kData + "/places.json", [](json& j) { j["places"][1]["name"] = "  "; }, checkPlaces,
       "places[1].name"},
      {"duplicate place id", kData + "/places.json", [](json& j) { j["places"][2]["id"] = "reading-room"; },
       checkPlaces, "not unique"},
      {"room id not its folder", kRoom + "/room.json", [](json& j) { j["id"] = "other"; }, room, "folder name"},
      {"plate outside the room", kRoom + "/room.json", [](json& j) { j["plate"] = "/rooms/reading-room/../x.png"; },
       room, "plate"},
      {"depth without vanish", kRoom + "/room.json", [](json& j) { j.erase("vanish"); }, room, "vanish"},
      {"music volume above 1", kRoom + "/room.json", [](json& j) { j["music"]["defaultVolume"] = 1.5; }, room,
       "defaultVolume"},
      {"duplicate seat", kRoom + "/seats.json", [](json& j) { j["seats"][3]["id"] = "tl1"; }, checkSeats, "not unique"},
      {"seat off the plate", kRoom + "/seats.json", [](json& j) { j["seats"][0]["x"] = 1.2; }, checkSeats,
       "seats[0].x"},
      {"seat z not an integer", kRoom + "/seats.json", [](json& j) { j["seats"][0]["z"] = 1.5; }, checkSeats,
       "seats[0].z"},
      {"unknown card side", kRoom + "/seats.json", [](json& j) { j["seats"][5]["cardSide"] = "up"; }, checkSeats,
       "cardSide"},
      {"environment version 2", kRoom + "/environment.json", [](json& j) { j["version"] = 2; }, checkEnvironment,
       "version"},
      {"rect with corners swapped", kRoom + "/environment.json",
       [](json& j) {
         // This rect holds two corners, x0, y0, x1, y1. Here x1 = 0.4 lies left of x0 = 0.5, while
         // all four numbers are still between 0 and 1.
         j["layers"][0]["rect"] = {0.5, 0.3, 0.4, 0.34};
       },
       checkEnvironment, "rect"},
      {"unknown layer kind", kRoom + "/environment.json", [](json& j) { j["layers"][1]["kind"] = "waterFall"; },
       checkEnvironment, "kind"},
      {"playback too fast", kRoom + "/environment.json", [](json& j) { j["layers"][0]["playbackRate"] = 5; },
       checkEnvironment, "playbackRate"},
      {"light of unknown kind", kRoom + "/anima.json", [](json& j) { j["lights"][0]["kind"] = "torch"; }, checkAnima,
       "kind"},
      {"star off the plate", kRoom + "/anima.json",
       [](json& j) {
         // A star is an x, y pair in fractions of the plate, so -0.1 puts it above the top edge.
         j["field"]["stars"][7] = {0.5, -0.1};
       },
       checkAnima, "field.stars"},
      {"feather below the bottom", kRoom + "/anima.json", [](json& j) { j["sky"]["featherFrom"] = 0.3; }, checkAnima,
       "featherFrom"},
      {"immersive version", kRoom + "/immersive.json", [](json& j) { j["version"] = 2; }, checkImmersive,
       "immersive manifest version must be 1"},
      {"video id pattern", kRoom + "/immersive.json", [](json& j) { j["featuredVideo"]["youtubeVideoId"] = "bad id!"; },
       checkImmersive, "immersive manifest featuredVideo.youtubeVideoId is invalid"},
      {"tint of two", kRoom + "/immersive.json",
       [](json& j) {
         j["featuredVideo"]["tint"] = {0.1, 0.2};
       },
       checkImmersive, "immersive manifest featuredVideo.tint must contain three channels"},
      {"path climbing out", kRoom + "/immersive.json",
       [](json& j) { j["rig"]["rearWallForeground"] = "/rooms/reading-room/../x.png"; }, checkImmersive,
       "immersive manifest rig.rearWallForeground must stay inside room reading-room"},
      {"screen past the edge", kRoom + "/immersive.json",
       [](json& j) {
         // The rig's rects hold x, y, width and height, unlike the layer rects above. Every member
         // is within 0 to 1, but 0.8 + 0.3 = 1.1 passes the right edge, so only the check on the
         // sum can catch it.
         j["rig"]["screen"] = {0.8, 0.1, 0.3, 0.2};
       },
       checkImmersive, "immersive manifest rig.screen must fit inside the plate"},
      {"rect member out of range", kRoom + "/immersive.json", [](json& j) { j["rig"]["screenCanvas"][2] = 1.2; },
       checkImmersive, "immersive manifest rig.screenCanvas[2] must be between 0 and 1"},
      {"checks run in order", kRoom + "/immersive.json",
       [](json& j) {
         // Two faults at once: the case passes when the tint problem is among those reported.
         j["rig"]["screen"] = "nope";
         j["featuredVideo"]["tint"] = {1};
       },
       checkImmersive, "immersive manifest featuredVideo.tint must contain three channels"},
  };
  for (auto& c : cases) {
    // Loaded afresh for each case, so that one case's damage cannot leak into the next.
    json value = load(c.file);
    c.breakIt(value);
    auto problems = c.check(value);
    bool found = false;
    // Any problem containing the text counts, and further problems are ignored. The expected text
    // must therefore be specific enough to point at the fault that was made.
    for (auto& p : problems) found = found || p.find(c.expected) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": expected a problem mentioning \"" << c.expected << "\", got" << joined(problems);
  }
}

TEST(ShippedData, PlacesAndManifestsNameFilesThatExist) {
  json places = load(kData + "/places.json");
  // A set ignores order and would merge equal ids; repeated ids are left to checkPlaces.
  std::set<std::string> ids;
  for (auto& p : places["places"]) {
    ids.insert(p["id"].get<std::string>());
    // The folder comes from roomId, not from the place's own id, so several places may share one
    // room.
    EXPECT_TRUE(std::filesystem::exists(kData + "/rooms/" + p["roomId"].get<std::string>() + "/room.json"))
        << p["roomId"];
  }
  // An exact match: adding, removing or renaming a place means changing this list too.
  EXPECT_EQ(ids, (std::set<std::string>{"reading-room", "reading-room-2", "reading-room-3"}));

  // Every asset path in the reading room's files is a shipped file (the two
  // large media live under data/media for the host and are copied into the
  // browser build at these paths).
  const std::set<std::string> hostMedia = {"/rooms/reading-room/audio/dusk-harp-loop.mp3",
                                           "/rooms/reading-room/environment/lake/water-loop.mp4"};
  std::vector<std::string> paths;
  // Walks objects and arrays to any depth. It is a std::function because the lambda has to call
  // itself by name, through the captured reference.
  std::function<void(const json&)> collect = [&](const json& v) {
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix
    // without searching the whole string.
    if (v.is_string() && v.get<std::string>().rfind("/rooms/", 0) == 0) paths.push_back(v.get<std::string>());
    // Looping over a plain value in nlohmann's json yields that same value once. Without the
    // is_structured test a string would call collect on itself without end.
    for (auto& child : v)
      if (v.is_structured()) collect(child);
  };
  for (const char* file : {"room.json", "environment.json", "anima.json", "immersive.json"})
    collect(load(kRoom + "/" + file));
  // Guards the loop below, which would pass without checking anything if the collector found no
  // paths.
  EXPECT_GE(paths.size(), 14u);
  for (auto& path : paths) {
    if (hostMedia.count(path)) {
      // Only the file name is kept: "/rooms/reading-room/audio/dusk-harp-loop.mp3" is looked up as
      // data/media/reading-room/dusk-harp-loop.mp3.
      std::string name = path.substr(path.rfind('/') + 1);
      EXPECT_TRUE(std::filesystem::exists(kData + "/media/reading-room/" + name)) << path;
    } else {
      // The path already begins with a slash, so it can be appended to kData as it is.
      EXPECT_TRUE(std::filesystem::exists(kData + path)) << path;
    }
  }
}

TEST(ShippedData, SeatsAndLightsAreTheRoomsOwn) {
  json seats = load(kRoom + "/seats.json");
  json room = load(kRoom + "/room.json");
  double w = room["plateSize"]["w"], h = room["plateSize"]["h"];
  ASSERT_EQ(seats["seats"].size(), 18u);
  for (auto& seat : seats["seats"]) {
    // The whole disc lies on the plate.
    double r = 50.0 * seat["scale"].get<double>();
    // Positions are fractions of the plate, while the radius is in plate pixels. At scale 1 the
    // radius is 50, so on a plate 2560 wide x must be at least 50 / 2560, about 0.02.
    double x = seat["x"].get<double>() * w, y = seat["y"].get<double>() * h;
    EXPECT_GE(x - r, 0) << seat["id"];
    EXPECT_LE(x + r, w) << seat["id"];
    EXPECT_GE(y - r, 0) << seat["id"];
    EXPECT_LE(y + r, h) << seat["id"];
  }
  json anima = load(kRoom + "/anima.json");
  // These counts are exact, so adding or dropping a light, a point or a strip means updating them
  // here.
  EXPECT_EQ(anima["lights"].size(), 9u);
  EXPECT_EQ(anima["field"]["village"].size(), 205u);
  EXPECT_EQ(anima["field"]["stars"].size(), 340u);
  EXPECT_EQ(anima["sky"]["strips"].size(), 8u);

  // The lake rectangle is the same in every file that names it.
  json environment = load(kRoom + "/environment.json");
  // Every layer is compared with the first one, which makes them all equal to each other.
  for (auto& layer : environment["layers"]) EXPECT_EQ(layer["rect"], environment["layers"][0]["rect"]);
  auto& shimmer = environment["layers"][1];
  auto& rect = environment["layers"][0]["rect"];
  // The rect's size in plate pixels must equal the shimmer's source size, so that it is drawn
  // without scaling. A rect 0.190625 wide on a 2560 pixel plate gives 488.
  EXPECT_NEAR((rect[2].get<double>() - rect[0].get<double>()) * w, shimmer["sourceSize"]["w"].get<double>(), 1e-6);
  EXPECT_NEAR((rect[3].get<double>() - rect[1].get<double>()) * h, shimmer["sourceSize"]["h"].get<double>(), 1e-6);
}
