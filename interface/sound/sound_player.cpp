/*
 * Gives each started cue its own audio element and keeps it in m_sounds under an id until it is
 * over. An ended, error or abort event, a play that did not start, and the destructor all lead to
 * finish(), which lets the element go.
 */
#include "sound_player.h"

#include <algorithm>

#include "interface/core/vocabulary/asset_url.h"

namespace lanternby::sound {

struct SoundPlayer::Sound {
  NodeId element = 0;
  Registrations listeners;
  Registration play;
};

SoundPlayer::SoundPlayer(Platform& platform, AudioFactory makeAudio)
    : m_platform(platform), m_makeAudio(std::move(makeAudio)) {}

SoundPlayer::~SoundPlayer() {
  // finish() erases from m_sounds, which would break a loop running over the map itself.
  std::vector<int> ids;
  for (auto& [id, sound] : m_sounds) ids.push_back(id);
  for (int id : ids) finish(id);
}

bool SoundPlayer::play(Cue cue, bool force) {
  SoundPreferences preferences = readSoundPreferences(m_platform.storage);
  if (!force && (!preferences.enabled || !preferences.cues.at(cue))) return false;
  double now = m_platform.clock.monotonicMs();
  auto last = m_lastStart.find(cue);
  if (last != m_lastStart.end() && now - last->second < kRepeatGapMs) return false;
  // Noted before the outcome is known, so a refused start holds back the next one too; forced
  // plays keep to the gap as well.
  m_lastStart[cue] = now;

  Dom& dom = m_platform.dom;
  int id = m_next++;
  auto sound = std::make_unique<Sound>();
  NodeId element = m_makeAudio ? m_makeAudio() : dom.createElement("audio");
  sound->element = element;
  dom.setAttribute(element, "preload", "auto");
  dom.setAttribute(element, "src", assetUrl(cueFile(cue)));
  // The factors multiply: Message at half overall volume and full level plays at 0.34 × 0.5 × 1 =
  // 0.17.
  m_platform.media.setVolume(element, cueBaseVolume(cue) * std::clamp(preferences.volume, 0.0, 1.0) *
                                          std::clamp(preferences.levels.at(cue), 0.0, 1.0));
  for (const char* type : {"ended", "error", "abort"})
    sound->listeners += dom.listen(element, type, [this, id](DomEvent&) { finish(id); });
  Sound& placed = *sound;
  m_sounds.emplace(id, std::move(sound));
  placed.play = m_platform.media.play(element, [this, id](PlayOutcome outcome) {
    if (outcome != PlayOutcome::Playing) finish(id);
  });
  return true;
}

void SoundPlayer::finish(int id) {
  auto it = m_sounds.find(id);
  if (it == m_sounds.end()) return;  // once
  std::unique_ptr<Sound> sound = std::move(it->second);
  // Out of the map before the steps below, so another finish(id) during them finds nothing.
  m_sounds.erase(it);
  sound->play.reset();
  sound->listeners.clear();
  m_platform.media.pause(sound->element);
  m_platform.dom.release(sound->element);
}

}  // namespace lanternby::sound
