// What the room music remembers across visits and restarts, in the window's key-value store: the
// person's volume, whether they muted it, and where in each place's loop they left off.
#pragma once

#include <map>
#include <string>

#include "interface/platform/storage.h"

namespace lanternby::sound {

inline constexpr char kMusicStateKey[] = "quor.room-music.v1";
inline constexpr double kDefaultMusicVolume = 0.32;

struct MusicState {
  double volume = kDefaultMusicVolume;
  bool muted = false;
  std::map<std::string, double> positions;  // place id -> seconds into its loop
  bool operator==(const MusicState&) const = default;
};

// Unreadable or absent state gives the default volume, not muted and no positions; each field is
// taken only when it has the right type (the volume clamped to 0–1, positions finite numbers).
MusicState loadMusicState(KeyValueStore& storage, double defaultVolume);
// Storage failures are ignored: the music plays on with what it has.
void saveMusicState(KeyValueStore& storage, const MusicState& state);

}  // namespace lanternby::sound
