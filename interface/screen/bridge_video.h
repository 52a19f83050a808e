// The player inside the desktop host: the service's bridge page in a frame, driven by window
// messages on a private channel. Messages count only from that frame, from the bridge's origin,
// with our source and channel.
#pragma once

#include "interface/core/vocabulary/json.h"
#include "screen_video_base.h"

namespace lanternby::screen {

inline constexpr char kBridgeSource[] = "lanternby-youtube-bridge";

class BridgeVideo final : public ScreenVideoBase {
 public:
  BridgeVideo(Platform& platform, Frames& frames, NodeId mount, ScreenVideoOptions options, ScreenVideoDone done,
              const std::string& apiBase);
  ~BridgeVideo() override;

  double currentTime() const override { return m_currentTime; }
  double duration() const override { return m_duration; }
  int playbackState() const override { return storedState(); }
  void play() override { send("play"); }
  void pause() override { send("pause"); }
  void stop() override { send("stop"); }
  void seekTo(double seconds) override;
  void setVolume(double volume) override;
  void setMuted(bool muted) override;
  void restoreVolume(double volume) override;

  const std::string& channel() const { return m_channel; }
  const std::string& bridgeOrigin() const { return m_origin; }

 private:
  void sendPlay() override { send("play"); }
  void sendPause() override { send("pause"); }
  void sendFadeVolume(double volume) override;
  void sendMuted() override;
  void send(std::string_view type, Json fields = Json::object());
  void sendAudio(bool volumeChanged);
  void receive(const FrameMessage& message);

  std::string m_channel, m_origin;
  bool m_atomicAudio = false;
  bool m_initSent = false;
  bool m_destroySent = false;
  double m_currentTime = 0, m_duration = 0;
};

// "https://host:port" of an address (its scheme, host and port), or empty.
std::string originOf(std::string_view address);

}  // namespace lanternby::screen
