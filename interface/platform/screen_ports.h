// The ports only the shared screen uses, kept apart from Platform: frame messaging with
// intersection, and the video service's player API. The web adapters are webScreenPorts()
// (web/web_frames.h); the fakes FakeScreenPorts (fake/fake_frames.h).
#pragma once

#include "frames.h"
#include "video_service.h"

namespace lanternby {

struct ScreenPorts {
  Frames& frames;
  VideoService& videos;
};

}  // namespace lanternby
