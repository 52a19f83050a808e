// What the two players share: the audio state, the once-only autoplay when the page is visible
// and the frame more than half in view, the pause while the page is hidden, the fade to silence,
// and the readiness limit. A player says how commands reach it (sendPlay, sendPause, sendVolume).
#pragma once

#include <optional>

#include "interface/core/ui/region.h"
#include "screen_video.h"

namespace lanternby::screen {

class ScreenVideoBase : public ui::Region, public ScreenVideo {
 public:
  ScreenVideoBase(Platform& platform, Frames& frames, NodeId mount, ScreenVideoOptions options, ScreenVideoDone done);
  ~ScreenVideoBase() override;

  NodeId frame() const override { return m_frame; }
  AudioLevels audio() const override { return m_audio.get(); }
  Registration subscribeAudio(std::function<void(const AudioLevels&)> subscriber) override {
    return m_audio.subscribe(std::move(subscriber));
  }
  double playbackRate() const override;
  void fadeToSilent(double ms) override;

 protected:
  virtual void sendPlay() = 0;
  virtual void sendPause() = 0;
  virtual void sendFadeVolume(double volume) = 0;  // one step of a fade, the state untouched
  virtual void sendMuted() = 0;                    // the state's muted flag, after a fade
  virtual void endPlayer() {}                      // a failure before readiness ends the player

  // The player became ready: stop the limit, watch for autoplay and hidden pages, report success.
  void becomeReady();
  // A failure before readiness; after it, only onError.
  void failBeforeReady(Error error);
  void noteState(int state);  // stores it and applies the hidden-page pause
  bool isReady() const { return m_ready; }
  void setFrame(NodeId frame) { m_frame = frame; }
  double rawRate() const { return m_rate; }
  void setRawRate(double rate) { m_rate = rate; }
  int storedState() const { return m_state; }

  Platform& m_platform;
  Frames& m_frames;
  NodeId m_mount;
  ScreenVideoOptions m_options;
  AudioState m_audio;

 private:
  void tryAutoplay();
  void applyHiddenPause();

  ScreenVideoDone m_done;
  NodeId m_frame = 0;
  bool m_ready = false;
  bool m_autoplayTried = false;
  double m_inView = 0;
  int m_state = player_state::kUnstarted;
  double m_rate = 1;
  std::optional<int> m_pausedForHiddenState;
  ui::Timers::Key m_limit = 0;
  ui::Timers::Key m_fade = 0;
};

}  // namespace lanternby::screen
