// The player outside the desktop host: the video service's player API, loaded once per page,
// with a player in a host element of the mount. Its frame is laid out larger and scaled back so
// that it renders at the device's resolution (never above 1920 × 1080, never below 200 px on
// its short side).
#pragma once

#include "interface/core/vocabulary/json.h"
#include "screen_video_base.h"

namespace lanternby::screen {

struct SharpLayout {
  double width = 0, height = 0;   // the frame's logical size
  double scaleX = 1, scaleY = 1;  // back to the container's size
};
SharpLayout sharpLayout(double containerWidth, double containerHeight, double devicePixelRatio);

class BrowserVideo final : public ScreenVideoBase {
 public:
  BrowserVideo(Platform& platform, ScreenPorts& ports, NodeId mount, ScreenVideoOptions options, ScreenVideoDone done,
               const std::string& playerApiUrl);
  ~BrowserVideo() override;

  double currentTime() const override;
  double duration() const override;
  int playbackState() const override;
  double playbackRate() const override;
  void play() override { command(VideoCommand::Play); }
  void pause() override { command(VideoCommand::Pause); }
  void stop() override { command(VideoCommand::Stop); }
  void seekTo(double seconds) override;
  void setVolume(double volume) override;
  void setMuted(bool muted) override;
  void restoreVolume(double volume) override;

 private:
  void sendPlay() override;
  void sendPause() override { command(VideoCommand::Pause); }
  void sendFadeVolume(double volume) override;
  void sendMuted() override { command(VideoCommand::Mute); }
  void endPlayer() override;
  void createPlayer();
  void onReady();
  void onState(int state);
  void unloadCaptions();
  void layOutSharp();
  void reconcileAudio();
  void command(VideoCommand command, double value = 0);
  double reading(VideoReading reading) const;

  VideoService& m_service;
  VideoPlayerId m_player = 0;
  Registration m_apiLoad;
  std::string m_hostId;
};

}  // namespace lanternby::screen
