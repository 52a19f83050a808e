// What a video element offers beyond the media port: its playback rate and a callback per
// presented frame (requestVideoFrameCallback), which the water loop is drawn from.
#pragma once

#include <functional>

#include "dom.h"
#include "registration.h"

namespace lanternby {

struct VideoFrame {
  double mediaTime = 0;     // seconds into the media of the presented frame
  int presentedFrames = 0;  // frames presented since the element started
};

class VideoFrames {
 public:
  virtual ~VideoFrames() = default;
  virtual void setPlaybackRate(NodeId video, double rate) = 0;
  virtual bool hasVideoFrameCallback() = 0;
  // `callback` runs for every presented frame until the registration ends.
  virtual Registration onVideoFrame(NodeId video, std::function<void(const VideoFrame&)> callback) = 0;
};

}  // namespace lanternby
