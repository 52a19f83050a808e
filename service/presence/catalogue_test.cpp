/*
 * Checks the catalogue against the shipped data files, against small texts in memory and against a
 * temporary directory. The in-memory cases go through parse with a reader backed by a map, so each
 * rule can be broken alone without touching the disk.
 */
#include "service/presence/catalogue.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

TEST(Catalogue, LoadsTheShippedPlacesAndSeats) {
  auto loaded = Catalogue::loadFromDirectory(LANTERNBY_DATA_DIR);
  ASSERT_TRUE(loaded.catalogue) << loaded.error;
  auto& places = loaded.catalogue->places();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].id, "reading-room");
  EXPECT_EQ(places[1].name, "Quiet Vale II");
  EXPECT_EQ(places[2].roomId, "reading-room");
  // Comparing whole vectors checks the order of the seats as well as their ids.
  const std::vector<std::string> seats = {"tl1", "tl2", "tl3", "tl4", "tl5", "tr1", "tr2", "tr3", "tr4",
                                          "tr5", "w1",  "w2",  "e1",  "e2",  "nk",  "cch", "dl",  "dr"};
  for (auto& place : places) EXPECT_EQ(place.seatIds, seats) << place.id;
  EXPECT_DOUBLE_EQ(loaded.catalogue->overflowAt(), 0.9);
}

TEST(Catalogue, RefusesDataItCannotServe) {
  // Only "r" is a valid room; each of the others breaks one rule about seat lists. A room that is
  // not in the map stands for a file that cannot be read.
  const std::map<std::string, std::string> seats = {
      {"r", R"({"seats":[{"id":"a"},{"id":"b"}]})"},
      {"dup", R"({"seats":[{"id":"a"},{"id":"a"}]})"},
      {"empty", R"({"seats":[]})"},
      {"noid", R"({"seats":[{"x":1}]})"},
      {"broken", R"({"seats":)"},
  };
  auto reader = [&](std::string_view room) -> std::optional<std::string> {
    auto it = seats.find(std::string(room));
    if (it == seats.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* places;
    bool ok;
  };
  // The second and third cases belong together: a blank record is skipped while another place
  // remains, but a list with nothing usable left is an error.
  const Case cases[] = {
      {R"({"places":[{"id":"p","roomId":"r","name":"P"}]})", true},
      // Records the client drops (blank texts) are dropped here too.
      {R"({"places":[{"id":"  ","roomId":"r","name":"P"},{"id":"q","roomId":"r","name":"Q"}]})", true},
      {R"({"places":[{"id":"p","roomId":"r","name":" "}]})", false},
      {R"({"places":[{"id":"p","roomId":"missing","name":"P"}]})", false},
      {R"({"places":[{"id":"p","roomId":"dup","name":"P"}]})", false},
      {R"({"places":[{"id":"p","roomId":"empty","name":"P"}]})", false},
      {R"({"places":[{"id":"p","roomId":"noid","name":"P"}]})", false},
      {R"({"places":[{"id":"p","roomId":"broken","name":"P"}]})", false},
      {R"({"places":[{"id":"p","roomId":"r","name":"P"},{"id":"p","roomId":"r","name":"Q"}]})", false},
      {R"({"places":{}})", false},
      {R"([])", false},
      {"", false},
  };
  for (auto& c : cases) {
    auto loaded = Catalogue::parse(c.places, reader);
    EXPECT_EQ(loaded.catalogue.has_value(), c.ok) << c.places << " -> " << loaded.error;
    if (!c.ok) {
      EXPECT_FALSE(loaded.error.empty());
    }
  }
}

TEST(Catalogue, NeverReadsOutsideTheRoomsDirectory) {
  auto dir = std::filesystem::temp_directory_path() / "lanternby-catalogue-test";
  // The rooms folder has to exist for "rooms/../seats.json" to resolve. That path leads to the
  // valid seats.json written below, so without the check on room ids this load would succeed and
  // the test would fail. The inner blocks close both files, which flushes them before the load.
  std::filesystem::create_directories(dir / "rooms");
  { std::ofstream(dir / "places.json") << R"({"places":[{"id":"p","roomId":"..","name":"P"}]})"; }
  { std::ofstream(dir / "seats.json") << R"({"seats":[{"id":"a"}]})"; }
  auto loaded = Catalogue::loadFromDirectory(dir);
  EXPECT_FALSE(loaded.catalogue);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lanternby::presence
