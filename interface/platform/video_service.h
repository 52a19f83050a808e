// The video service's player API (a script the page loads once, then players created in host
// elements). Used only outside the desktop host; inside it the service's bridge page runs the
// player in a frame (see Frames).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dom.h"
#include "registration.h"

namespace lanternby {

using VideoPlayerId = std::uint32_t;  // 0 = no player

enum class ApiLoadOutcome {
  Loaded,
  ScriptFailed,   // the script did not load
  NoConstructor,  // it loaded without a player constructor
};

enum class VideoCommand { Play, Pause, Stop, Seek, SetVolume, Mute, UnMute, UnloadCaptions };
enum class VideoReading { CurrentTime, Duration, State, PlaybackRate, Volume, Muted };

struct VideoPlayerEvents {
  std::function<void()> onReady;
  std::function<void(int state)> onState;
  std::function<void(int code)> onError;
  std::function<void()> onAutoplayBlocked;
};

struct VideoPlayerCreated {
  VideoPlayerId player = 0;
  std::string error;  // the constructor's message when player is 0 (may be empty)
};

class VideoService {
 public:
  virtual ~VideoService() = default;

  // Loads the API from scriptUrl once per page: an API already loaded is reused, a script
  // already added (marked data-immersive-screen="youtube-api") is waited for, and a previous
  // ready callback of the page is still called. Ending the registration drops done.
  virtual Registration loadApi(std::string_view scriptUrl, std::function<void(ApiLoadOutcome)> done) = 0;
  // Removes a marked script that has not become ready, so that a later load tries again.
  virtual void forgetPendingApi() = 0;
  // Creates a player in place of the element with id hostElementId. playerVarsJson is an object.
  virtual VideoPlayerCreated create(std::string_view hostElementId, std::string_view videoId,
                                    std::string_view playerVarsJson, VideoPlayerEvents events) = 0;
  virtual void command(VideoPlayerId player, VideoCommand command, double value = 0) = 0;
  virtual double read(VideoPlayerId player, VideoReading reading) = 0;  // NaN when unknown
  // The player's frame element, or 0 when the player does not name one.
  virtual NodeId frame(VideoPlayerId player) = 0;
  virtual void destroy(VideoPlayerId player) = 0;
};

}  // namespace lanternby
