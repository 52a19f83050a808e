// The places people can enter: "places.json" in display order, or one place when the file is
// missing or damaged, so that the lobby always has somewhere to go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kPlacesPath[] = "/places.json";

// A named instance of a room. `id` is what the presence channel calls the room id; `roomId`
// names the room's data files.
struct Place {
  std::string id;
  std::string roomId;
  std::string name;
  bool operator==(const Place&) const = default;
};

std::vector<Place> fallbackPlaces();

// The records whose id, roomId and name are non-empty after trimming, trimmed; the fallback when
// the text is not JSON, has no `places` list, or keeps no record.
std::vector<Place> readPlaces(std::string_view body);

// Fetches the file past every cache; completes with readPlaces of the answer, or the fallback
// when the request fails. Nothing is called once the signal aborted.
void loadPlaces(Platform& platform, std::shared_ptr<AbortSignal> signal, std::function<void(std::vector<Place>)> done);

// "Full for now", "Quiet for now", "1 person here", "{n} people here".
std::string countText(std::int64_t count, bool full);

}  // namespace lanternby
