// The room's three short sounds and what the person chose for them, read afresh on every use so
// that every player and panel of every window agrees without sharing objects.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "interface/platform/storage.h"

namespace lanternby::sound {

enum class Cue { Message, Settle, ForYou };
inline constexpr std::array<Cue, 3> kCues = {Cue::Message, Cue::Settle, Cue::ForYou};

inline constexpr char kSoundPreferencesKey[] = "lanternby:sounds:v1";
inline constexpr char kSoundTrimsOpenKey[] = "lanternby:sound-trims-open:v1";

std::string_view cueName(Cue cue);  // "message", "settle", "forYou"
std::string_view cueFile(Cue cue);  // "/sounds/…"
double cueBaseVolume(Cue cue);

struct SoundPreferences {
  bool enabled = true;
  double volume = 1;
  std::map<Cue, bool> cues{{Cue::Message, true}, {Cue::Settle, true}, {Cue::ForYou, true}};
  std::map<Cue, double> levels{{Cue::Message, 1}, {Cue::Settle, 1}, {Cue::ForYou, 1}};
  bool operator==(const SoundPreferences&) const = default;
};

SoundPreferences readSoundPreferences(KeyValueStore& storage);
void writeSoundPreferences(KeyValueStore& storage, const SoundPreferences& preferences);  // failures ignored
void setSoundsEnabled(KeyValueStore& storage, bool enabled);
void setSoundsVolume(KeyValueStore& storage, double volume);
void setCueLevel(KeyValueStore& storage, Cue cue, double level);
void setCueEnabled(KeyValueStore& storage, Cue cue, bool enabled);

}  // namespace lanternby::sound
