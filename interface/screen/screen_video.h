// ScreenVideo: the one player handle the screen sees, whether the video runs in the service's
// bridge page (inside the desktop host) or in the video service's own player (in a browser).
//
//   auto video = openScreenVideo(platform, mount, options, [&](Result<void> opened) { ... });
//
// The handle starts pending; done runs once: ok when the player is ready, or the failure (the
// frame is then gone). Destroying the handle at any time ends the player and empties the mount;
// done never runs after that.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "audio_state.h"
#include "common/result.h"
#include "interface/platform/platform.h"
#include "interface/platform/screen_ports.h"

namespace lanternby::screen {

// The player states of the video service's API.
namespace player_state {
inline constexpr int kUnstarted = -1, kEnded = 0, kPlaying = 1, kPaused = 2, kBuffering = 3, kCued = 5;
}

inline constexpr char kTooSlowError[] = "YouTube took too long to become ready";
inline constexpr char kApiLoadError[] = "Could not load the YouTube player API";
inline constexpr char kNoConstructorError[] = "YouTube player API loaded without a Player constructor";
inline constexpr char kCreateError[] = "Could not create YouTube player";
// "YouTube could not play this video (<code>)"
std::string cannotPlayError(int code);

struct ScreenVideoOptions {
  std::string videoId;
  std::string title;  // may be empty
  bool autoplay = true;
  double timeoutMs = 15000;
  std::function<void(int state)> onState;
  std::function<void(int code)> onError;
  std::function<void()> onAutoplayBlocked;
};

// The audio members (audio, setVolume, setMuted, restoreVolume, subscribeAudio) are the sound
// panel's channel.
class ScreenVideo : public sound::AudioChannel {
 public:
  static constexpr double kDefaultVolume = 1;

  virtual NodeId frame() const = 0;
  virtual double currentTime() const = 0;  // seconds, 0 when unknown
  virtual double duration() const = 0;
  virtual int playbackState() const = 0;
  virtual double playbackRate() const = 0;  // 0.25…2, otherwise 1

  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void seekTo(double seconds) = 0;  // negative or not finite: 0
  virtual void fadeToSilent(double ms) = 0;
};

using ScreenVideoDone = std::function<void(Result<void>)>;
using ScreenVideoFactory =
    std::function<std::unique_ptr<ScreenVideo>(NodeId mount, ScreenVideoOptions options, ScreenVideoDone done)>;

// The bridge inside the host (apiBase is the service's API base address), the video service's
// player API from playerApiUrl otherwise.
std::unique_ptr<ScreenVideo> openScreenVideo(Platform& platform, ScreenPorts& ports, NodeId mount,
                                             ScreenVideoOptions options, ScreenVideoDone done,
                                             const std::string& apiBase, const std::string& playerApiUrl);

// The published address of the player API script.
inline constexpr char kPlayerApiUrl[] = "https://www.youtube.com/iframe_api";

}  // namespace lanternby::screen
