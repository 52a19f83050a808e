// The product events the interface reports and the service accepts: their names, the catalogue
// shelves a selection may name, and which events say where the video came from.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace lanternby::product_events {

inline constexpr std::array<std::string_view, 16> kNames = {"screen opened",
                                                            "screen video selected",
                                                            "screen playback started",
                                                            "screen paused",
                                                            "screen resumed",
                                                            "screen stopped",
                                                            "shared screen selected",
                                                            "shared screen playback started",
                                                            "screen sharing enabled",
                                                            "screen sharing disabled",
                                                            "screen muted",
                                                            "screen unmuted",
                                                            "room music muted",
                                                            "room music unmuted",
                                                            "room sounds muted",
                                                            "room sounds unmuted"};
inline constexpr std::array<std::string_view, 9> kShelves = {"lofi",   "nature",  "firelight", "games",   "anime",
                                                             "movies", "fantasy", "music",     "journeys"};

constexpr bool isName(std::string_view name) { return std::find(kNames.begin(), kNames.end(), name) != kNames.end(); }
constexpr bool isShelf(std::string_view shelf) {
  return std::find(kShelves.begin(), kShelves.end(), shelf) != kShelves.end();
}
// The two events that carry {source, shelf?}: where the chosen video came from.
constexpr bool carriesSource(std::string_view name) {
  return name == "screen video selected" || name == "screen playback started";
}

}  // namespace lanternby::product_events
