// Everything a screen or core object may use of its window, in one bundle. Components receive a
// Platform& and keep it; they never reach the browser another way.
//
//   web/   Emscripten adapters (webPlatform())        fake/   in-memory fakes (FakePlatform)
#pragma once

#include "browser_keys.h"
#include "dom.h"
#include "frames.h"
#include "graphics.h"
#include "host_bridge.h"
#include "http.h"
#include "intl.h"
#include "media.h"
#include "video.h"
#include "video_service.h"
#include "page.h"
#include "random.h"
#include "scheduler.h"
#include "storage.h"
#include "websocket.h"

namespace lanternby {

struct Platform {
  Clock& clock;
  Scheduler& scheduler;
  KeyValueStore& storage;
  Dom& dom;
  Http& http;
  WebSocketFactory& sockets;
  HostBridge& host;
  BrowserKeys& keys;
  Page& page;
  Intl& intl;
  Random& random;
  Media& media;
  Graphics& graphics;
  VideoFrames& video;
  Frames& frames;
  VideoService& videoService;
};

}  // namespace lanternby
