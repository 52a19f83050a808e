// Media over HTMLMediaElement: play() and its promise, pause(), load() and the playback state.
#pragma once

#include "interface/platform/media.h"

namespace lanternby::web {

// Keeps no state per element, so each getter asks the page again and two calls in a row may
// differ.
class WebMedia final : public Media {
 public:
  // Keep the Registration until done has run; ending it earlier drops the answer.
  Registration play(NodeId element, std::function<void(PlayOutcome)> done) override;
  void pause(NodeId element) override;
  void load(NodeId element) override;
  bool paused(NodeId element) override;
  bool seeking(NodeId element) override;
  int readyState(NodeId element) override;
  double duration(NodeId element) override;
  double currentTime(NodeId element) override;
  // Returns false when the page does not accept the new time.
  bool setCurrentTime(NodeId element, double seconds) override;
  double volume(NodeId element) override;
  // Values outside 0 to 1 are limited.
  void setVolume(NodeId element, double volume) override;
  bool muted(NodeId element) override;
  void setMuted(NodeId element, bool muted) override;
  bool loops(NodeId element) override;
  void setLoop(NodeId element, bool loop) override;
};

}  // namespace lanternby::web
