/*
 * Keeps the sound choices as one JSON object in storage. Reading starts from the defaults and
 * takes over each field that has the right type, so a damaged or partial record costs only the
 * damaged parts. Each setter reads the whole record, changes one field and writes everything back.
 */
#include "sound_preferences.h"

#include <algorithm>
#include <cmath>

#include "interface/core/vocabulary/json.h"

namespace lanternby::sound {

namespace {
// NaN is not brought into range here, so callers test with isfinite first.
double unit(double value) { return std::clamp(value, 0.0, 1.0); }
}  // namespace

// These names are the keys in the stored record; renaming one would make that cue fall back to its
// defaults.
std::string_view cueName(Cue cue) {
  switch (cue) {
    case Cue::Message:
      return "message";
    case Cue::Settle:
      return "settle";
    case Cue::ForYou:
      return "forYou";
  }
  // Reached only by a value outside the enum, which is treated as Message, as in the two functions
  // below.
  return "message";
}

std::string_view cueFile(Cue cue) {
  switch (cue) {
    case Cue::Message:
      return "/sounds/message.mp3";
    case Cue::Settle:
      return "/sounds/settle.mp3";
    case Cue::ForYou:
      return "/sounds/for-you.mp3";
  }
  return "/sounds/message.mp3";
}

// The loudest a cue gets, since the player multiplies it by two factors between 0 and 1.
double cueBaseVolume(Cue cue) {
  switch (cue) {
    case Cue::Message:
      return 0.34;
    case Cue::Settle:
      return 0.42;
    case Cue::ForYou:
      return 0.44;
  }
  return 0.34;
}

SoundPreferences readSoundPreferences(KeyValueStore& storage) {
  SoundPreferences preferences;
  std::optional<std::string> text = storage.get(kSoundPreferencesKey);
  if (!text) return preferences;
  std::optional<Json> value = parseJson(*text);
  if (!value || !value->is_object()) return preferences;
  auto enabled = value->find("enabled");
  if (enabled != value->end() && enabled->is_boolean()) preferences.enabled = enabled->get<bool>();
  auto volume = value->find("volume");
  // A number out of range is clamped (1.5 becomes 1), while a wrong type leaves the default.
  if (volume != value->end() && volume->is_number() && std::isfinite(volume->get<double>()))
    preferences.volume = unit(volume->get<double>());
  auto cues = value->find("cues");
  auto levels = value->find("levels");
  for (Cue cue : kCues) {
    std::string name(cueName(cue));
    // Switches and levels are read independently: without a usable "cues" object the levels still
    // count.
    if (cues != value->end() && cues->is_object()) {
      auto on = cues->find(name);
      if (on != cues->end() && on->is_boolean()) preferences.cues[cue] = on->get<bool>();
    }
    if (levels != value->end() && levels->is_object()) {
      auto level = levels->find(name);
      if (level != levels->end() && level->is_number() && std::isfinite(level->get<double>()))
        preferences.levels[cue] = unit(level->get<double>());
    }
  }
  return preferences;
}

void writeSoundPreferences(KeyValueStore& storage, const SoundPreferences& preferences) {
  Json cues = Json::object(), levels = Json::object();
  // at() throws when a cue is missing from either map; the defaults hold all three.
  for (Cue cue : kCues) {
    cues[std::string(cueName(cue))] = preferences.cues.at(cue);
    levels[std::string(cueName(cue))] = preferences.levels.at(cue);
  }
  (void)storage.set(
      kSoundPreferencesKey,
      writeJson(
          {{"enabled", preferences.enabled}, {"volume", preferences.volume}, {"cues", cues}, {"levels", levels}}));
}

void setSoundsEnabled(KeyValueStore& storage, bool enabled) {
  SoundPreferences preferences = readSoundPreferences(storage);
  preferences.enabled = enabled;
  writeSoundPreferences(storage, preferences);
}

void setSoundsVolume(KeyValueStore& storage, double volume) {
  SoundPreferences preferences = readSoundPreferences(storage);
  // A volume that is not finite becomes 0, not the default 1. The enabled switch stays as it was,
  // even at 0.
  preferences.volume = std::isfinite(volume) ? unit(volume) : 0;
  writeSoundPreferences(storage, preferences);
}

void setCueLevel(KeyValueStore& storage, Cue cue, double level) {
  SoundPreferences preferences = readSoundPreferences(storage);
  preferences.levels[cue] = std::isfinite(level) ? unit(level) : 0;
  writeSoundPreferences(storage, preferences);
}

void setCueEnabled(KeyValueStore& storage, Cue cue, bool enabled) {
  SoundPreferences preferences = readSoundPreferences(storage);
  preferences.cues[cue] = enabled;
  writeSoundPreferences(storage, preferences);
}

}  // namespace lanternby::sound
