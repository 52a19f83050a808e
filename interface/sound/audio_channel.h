// A source of sound the volume panel can drive and follow: the shared screen's player.
#pragma once

#include <functional>

#include "interface/platform/registration.h"

namespace lanternby::sound {

struct AudioLevels {
  double volume = 1;  // 0…1
  bool muted = false;
  bool operator==(const AudioLevels&) const = default;
};

class AudioChannel {
 public:
  virtual ~AudioChannel() = default;
  virtual AudioLevels audio() const = 0;
  virtual void setVolume(double volume) = 0;  // 0 mutes, keeping the volume to come back to
  virtual void setMuted(bool muted) = 0;
  virtual void restoreVolume(double volume) = 0;  // above 0 only; the mute is kept
  // The subscriber hears the levels at once and on every change.
  virtual Registration subscribeAudio(std::function<void(const AudioLevels&)> subscriber) = 0;
};

}  // namespace lanternby::sound
