/*
 * Turns places.json and the seat lists of its rooms into a Catalogue, or into an error text and no
 * catalogue. Loading from a directory reads places.json and passes its text to the parser, which
 * asks back for each room's seats through a callback, so the same rules hold for texts in memory.
 * Parsing stops at the first error, so a half-built catalogue is never handed out.
 */
#include "service/presence/catalogue.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "service/presence/records.h"
#include "common/text.h"

namespace lanternby::presence {

bool Place::hasSeat(std::string_view seatId) const {
  return std::find(seatIds.begin(), seatIds.end(), seatId) != seatIds.end();
}

// The result points into this catalogue's own list, so it must not outlive it.
const Place* Catalogue::place(std::string_view placeId) const {
  for (auto& place : m_places)
    if (place.id == placeId) return &place;
  return nullptr;
}

namespace {

Catalogue::Loaded failure(std::string error) { return {std::nullopt, std::move(error)}; }

// A missing member, a non-string and a blank text all give an empty string, so callers need only
// one check.
std::string trimmedText(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return std::string(text::trim(it->get_ref<const std::string&>()));
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

Catalogue::Loaded Catalogue::parse(std::string_view placesJson, const SeatsReader& readSeats) {
  Json places = Json::parse(placesJson.begin(), placesJson.end(), nullptr, false);
  if (places.is_discarded() || !places.is_object()) return failure("places.json is not a JSON object");
  auto list = places.find("places");
  if (list == places.end() || !list->is_array()) return failure("places.json has no list of places");

  Catalogue catalogue;
  if (auto ratio = places.find("overflowAt"); ratio != places.end() && ratio->is_number()) {
    double value = ratio->get<double>();
    // A ratio outside this range leaves the default of 0.9 in place instead of failing the load: 0
    // and 1.5 are ignored, 1 is taken.
    if (value > 0 && value <= 1) catalogue.m_overflowAt = value;
  }

  std::set<std::string> placeIds;
  for (auto& record : *list) {
    if (!record.is_object()) continue;
    Place place{trimmedText(record, "id"), trimmedText(record, "roomId"), trimmedText(record, "name"), {}};
    // The client keeps only records with all three texts; so does the service.
    if (place.id.empty() || place.roomId.empty() || place.name.empty()) continue;
    // Only records that passed the check above claim an id, so a dropped record cannot clash with
    // a usable one.
    if (!placeIds.insert(place.id).second) return failure("places.json lists \"" + place.id + "\" twice");

    auto seatsText = readSeats(place.roomId);
    if (!seatsText) return failure("no seats.json for room \"" + place.roomId + "\"");
    Json seats = Json::parse(seatsText->begin(), seatsText->end(), nullptr, false);
    // find runs only on an object; for anything else the next condition returns before seatList is
    // dereferenced.
    auto seatList = seats.is_object() ? seats.find("seats") : seats.end();
    if (seats.is_discarded() || !seats.is_object() || seatList == seats.end() || !seatList->is_array())
      return failure("seats.json of room \"" + place.roomId + "\" has no list of seats");
    for (auto& seat : *seatList) {
      std::string id = seat.is_object() ? trimmedText(seat, "id") : std::string();
      // Unlike an incomplete place, which is skipped, one bad seat fails the whole load. The
      // length is counted in code points after trimming, so 80 accented letters still fit.
      if (id.empty() || text::codePointCount(id) > 80)
        return failure("a seat of room \"" + place.roomId + "\" has no usable id");
      if (place.hasSeat(id)) return failure("room \"" + place.roomId + "\" has seat \"" + id + "\" twice");
      place.seatIds.push_back(std::move(id));
    }
    if (place.seatIds.empty()) return failure("room \"" + place.roomId + "\" has no seats");
    catalogue.m_places.push_back(std::move(place));
  }
  if (catalogue.m_places.empty()) return failure("places.json lists no usable place");
  return {std::move(catalogue), {}};
}

Catalogue::Loaded Catalogue::loadFromDirectory(const std::filesystem::path& dataDir) {
  auto placesText = readFile(dataDir / "places.json");
  if (!placesText) return failure("cannot read " + (dataDir / "places.json").string());
  // Returning nothing here makes parse fail with its "no seats.json" error.
  return parse(*placesText, [&](std::string_view roomId) -> std::optional<std::string> {
    // Room ids name folders: refuse anything that could leave the rooms directory.
    if (roomId.find('/') != std::string_view::npos || roomId.find('\\') != std::string_view::npos || roomId == "." ||
        roomId == "..")
      return std::nullopt;
    return readFile(dataDir / "rooms" / std::string(roomId) / "seats.json");
  });
}

}  // namespace lanternby::presence
