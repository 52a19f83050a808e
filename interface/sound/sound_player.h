// SoundPlayer: plays the room's short sounds, each start on a fresh audio element so that sounds
// may overlap; the same sound started again within 240 ms is skipped. Every failure is silent.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "interface/platform/platform.h"
#include "sound_preferences.h"

namespace lanternby::sound {

class SoundPlayer {
 public:
  static constexpr double kRepeatGapMs = 240;

  // Makes the audio element of one sound (a new <audio> unless a test watches them).
  using AudioFactory = std::function<NodeId()>;

  explicit SoundPlayer(Platform& platform, AudioFactory makeAudio = {});
  ~SoundPlayer();  // stops every sound still playing
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // True when a sound was started. Unless forced, sounds that are off do not play.
  bool play(Cue cue, bool force = false);
  std::size_t playing() const { return m_sounds.size(); }

 private:
  struct Sound;
  void finish(int id);

  Platform& m_platform;
  AudioFactory m_makeAudio;
  std::map<Cue, double> m_lastStart;
  std::map<int, std::unique_ptr<Sound>> m_sounds;
  int m_next = 1;
};

}  // namespace lanternby::sound
