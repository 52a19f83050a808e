// Everything a screen or core object may use of its window, in one bundle. Components receive a
// Platform& and keep it; they never reach the browser another way.
//
//   web/   Emscripten adapters (webPlatform())        fake/   in-memory fakes (FakePlatform)
//
// Ports still to come with the screens that need them, each as its own header here with a web
// adapter and a fake: resize and intersection observers, window messaging and the video
// service's player.
#pragma once

#include "browser_keys.h"
#include "dom.h"
#include "files.h"
#include "graphics.h"
#include "host_bridge.h"
#include "http.h"
#include "intl.h"
#include "media.h"
#include "video.h"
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
  Files& files;
};

}  // namespace lanternby
