// Graphics over canvas.getContext("webgl") and getContext("2d"), and Media over the media
// video elements' playback rate and requestVideoFrameCallback (js/graphics.js, js/media.js).
#pragma once

#include "interface/platform/graphics.h"
#include "interface/platform/video.h"

namespace lanternby::web {

class WebGraphics final : public Graphics {
 public:
  std::unique_ptr<GlContext> webgl(NodeId canvas, const GlContextOptions& options) override;
  std::unique_ptr<Canvas2D> canvas2d(NodeId canvas) override;
};

class WebVideoFrames final : public VideoFrames {
 public:
  void setPlaybackRate(NodeId video, double rate) override;
  bool hasVideoFrameCallback() override;
  Registration onVideoFrame(NodeId video, std::function<void(const VideoFrame&)> callback) override;
};

}  // namespace lanternby::web
