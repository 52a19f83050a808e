// The room's music: one recorded loop played for as long as the room is open. Two hidden audio
// elements take turns so that the loop point is an equal-power crossfade rather than the click of
// a native loop; the volume, mute and the position in each place's loop are remembered. It has
// no controls of its own: the volume panel drives it, the room view creates and destroys it.
//
// Every media failure is silent: a play refused by the autoplay rules waits for the next pointer
// press anywhere in the window, a position that cannot be restored abandons that start, and a
// failed crossfade keeps the old element looping natively.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "interface/core/ui/region.h"
#include "music_state.h"

namespace lanternby::sound {

struct MusicVolume {
  double volume = 0;
  bool muted = false;  // also when the volume is 0
};

class RoomMusic : public ui::Region {
 public:
  static constexpr double kCrossfadeSeconds = 0.32;
  static constexpr double kCrossfadeLeadSeconds = 0.44;  // before the end of the track
  static constexpr double kPrepareSeconds = 8;           // the other element loads this close to the end
  static constexpr double kDuckFactor = 0.18;
  static constexpr double kBoundaryCheckMs = 90;
  static constexpr double kSaveMs = 5000;
  static constexpr double kFirstStartFadeMs = 2500;
  static constexpr double kSliderFadeMs = 180;
  static constexpr double kMuteFadeMs = 200;
  static constexpr double kDuckFadeMs = 220;
  static constexpr double kUnduckFadeMs = 360;

  // defaultVolume is clamped to 0–1 (anything not finite gives the usual default). The elements
  // go into container; onStateChange runs whenever the volume or mute changed.
  RoomMusic(Platform& platform, ui::Element container, std::string placeId, std::string source, double defaultVolume,
            std::function<void()> onStateChange);
  ~RoomMusic() override;

  MusicVolume getState() const;
  void setVolume(double volume);
  void setMuted(bool muted);
  // A volume remembered elsewhere (above 0) becomes the volume, without a fade or a change of mute.
  void restoreVolume(double volume);
  // While the shared screen plays sound the music falls to a fraction of its level.
  void setDucked(bool ducked);

  double effectiveVolume() const;
  double defaultVolume() const { return m_defaultVolume; }
  bool isPlaying() const { return m_playing; }
  NodeId activeTrack() const { return m_tracks[m_active].id(); }
  NodeId inactiveTrack() const { return m_tracks[1 - m_active].id(); }

 private:
  void start();
  void retryStart();
  void restorePosition(NodeId track, double seconds, std::function<void(bool)> done);
  void startMonitoring();
  void watchBoundary();
  void crossAt(double boundary);
  void crossfade(NodeId from, NodeId to, std::function<void(bool completed)> done);
  void endCrossfadeEarly();
  void applyVolume(double fadeMs);
  void applyStateChange(double fadeMs);
  void syncMute();
  void prepare(NodeId track);
  void release(NodeId track);
  void resume(NodeId track);
  void onTrackPause(NodeId track);
  void onVisibilityChange();
  void save();

  Media& m_media;
  Dom& m_dom;
  Clock& m_clock;
  KeyValueStore& m_storage;
  std::string m_placeId, m_source;
  std::function<void()> m_onStateChange;
  double m_defaultVolume;
  MusicState m_state;
  std::array<ui::Element, 2> m_tracks;
  int m_active = 0;
  bool m_starting = false, m_playing = false, m_crossing = false, m_ducked = false;
  ui::Timers::Key m_monitor = 0, m_saveTimer = 0, m_volumeFadeFrame = 0, m_boundaryFadeFrame = 0;
  std::function<void()> m_settleBoundaryFade;
  std::array<Registration, 2> m_plays;  // the play() each element is waiting for
  Registrations m_positionWait;         // the metadata or seek a restore is waiting for
};

}  // namespace lanternby::sound
