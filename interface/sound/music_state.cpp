/*
 * Keeps the music state as one JSON text under a single storage key. Loading begins with a
 * complete default state and overwrites it field by field, so a value of the wrong type costs only
 * itself, while text that does not parse costs them all. Saving writes the whole state each time.
 */
#include "music_state.h"

#include <algorithm>
#include <cmath>

#include "interface/core/vocabulary/json.h"

namespace lanternby::sound {

MusicState loadMusicState(KeyValueStore& storage, double defaultVolume) {
  MusicState state;
  // Finiteness is tested first because std::clamp lets NaN through: both of its comparisons are
  // false.
  state.volume = std::clamp(std::isfinite(defaultVolume) ? defaultVolume : kDefaultMusicVolume, 0.0, 1.0);
  auto text = storage.get(kMusicStateKey);
  if (!text) return state;
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_object()) return state;
  if (auto volume = parsed->find("volume"); volume != parsed->end() && volume->is_number()) {
    double value = volume->get<double>();
    if (std::isfinite(value)) state.volume = std::clamp(value, 0.0, 1.0);
  }
  state.muted = jsonIsTrue(*parsed, "muted");
  if (auto positions = parsed->find("positions"); positions != parsed->end() && positions->is_object())
    for (const auto& [place, seconds] : positions->items())
      if (seconds.is_number() && std::isfinite(seconds.get<double>())) state.positions[place] = seconds.get<double>();
  return state;
}

void saveMusicState(KeyValueStore& storage, const MusicState& state) {
  Json positions = Json::object();
  for (const auto& [place, seconds] : state.positions) positions[place] = seconds;
  storage.set(kMusicStateKey,
              writeJson(Json{{"volume", state.volume}, {"muted", state.muted}, {"positions", positions}}));
}

}  // namespace lanternby::sound
