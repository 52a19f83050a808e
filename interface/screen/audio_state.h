// A screen's volume and mute, as the user sees them. The player reports its own figures now and
// then (reconcile); a report of volume 0 reads as muted at the last audible volume, so that
// unmuting brings the sound back where it was.
#pragma once

#include <functional>
#include <map>

#include "interface/platform/registration.h"
#include "interface/sound/audio_channel.h"

namespace lanternby::screen {

using sound::AudioLevels;

class AudioState {
 public:
  // {v when v > 0 else 1, muted when asked or when v ≤ 0}
  explicit AudioState(double volume = 1, bool muted = false);

  AudioLevels get() const { return m_levels; }
  void setVolume(double volume);      // > 0: {v, not muted}; otherwise {previous volume, muted}
  void setMuted(bool muted);          // keeps the volume
  void restoreVolume(double volume);  // only a volume above 0; keeps the muted flag
  void reconcile(double volume, bool muted);
  // Called at once and on every real change.
  Registration subscribe(std::function<void(const AudioLevels&)> subscriber);

 private:
  void change(AudioLevels next);
  AudioLevels m_levels;
  std::map<int, std::function<void(const AudioLevels&)>> m_subscribers;
  int m_next = 1;
};

}  // namespace lanternby::screen
