// Frames over window.postMessage and IntersectionObserver; the video service's player API over
// the page's own YT global.
#pragma once

#include <cstdint>
#include <map>

#include "interface/platform/screen_ports.h"

namespace lanternby::web {

// Holds no state of its own: what a listener needs lives in its Callbacks entry and in the
// returned Registration, which must be kept for as long as messages are wanted.
class WebFrames final : public Frames {
 public:
  void post(NodeId frame, std::string_view json, std::string_view targetOrigin) override;
  Registration listen(NodeId frame, std::function<void(const FrameMessage&)> handler) override;
  Registration observeIntersection(NodeId node, std::vector<double> thresholds,
                                   std::function<void(double ratio)> handler) override;
};

class WebVideoService final : public VideoService {
 public:
  // The returned Registration silences done; it does not cancel the load.
  Registration loadApi(std::string_view scriptUrl, std::function<void(ApiLoadOutcome)> done) override;
  void forgetPendingApi() override;
  // A result with player 0 carries the error text, and there is then nothing to destroy.
  VideoPlayerCreated create(std::string_view hostElementId, std::string_view videoId, std::string_view playerVarsJson,
                            VideoPlayerEvents events) override;
  void command(VideoPlayerId player, VideoCommand command, double value) override;
  double read(VideoPlayerId player, VideoReading reading) override;
  NodeId frame(VideoPlayerId player) override;
  void destroy(VideoPlayerId player) override;

 private:
  // Player to callback id. An entry exists from a successful create until destroy, which alone
  // removes it, so each created player needs a matching destroy.
  std::map<VideoPlayerId, std::uint32_t> m_eventCallbacks;
};

}  // namespace lanternby::web

namespace lanternby {
ScreenPorts& webScreenPorts();  // one per page, never destroyed
}  // namespace lanternby
