// FakePlatform: one of each fake, wired together, and the Platform bundle over them. The usual
// fixture of a component test:
//
//   FakePlatform fake;
//   Platform& platform = fake.platform();
//   MyComponent component(platform, ...);
//   fake.user.click(fake.dom.querySelector(kDocumentTarget, ".portal"));
//   fake.loop.advance(1100);
//
// Two tabs of one browser share a key database: FakePlatform second(first.keys.sharedIndexedDb()).
#pragma once

#include <memory>

#include "fake_browser_keys.h"
#include "fake_dom.h"
#include "fake_files.h"
#include "fake_graphics.h"
#include "fake_host_bridge.h"
#include "fake_http.h"
#include "fake_intl.h"
#include "fake_loop.h"
#include "fake_media.h"
#include "fake_page.h"
#include "fake_random.h"
#include "fake_storage.h"
#include "fake_user.h"
#include "fake_websocket.h"
#include "interface/platform/platform.h"

namespace lanternby {

class FakePlatform {
 public:
  explicit FakePlatform(std::shared_ptr<FakeIndexedDb> indexedDb = std::make_shared<FakeIndexedDb>());
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  Platform& platform() { return m_platform; }

  // The loop is declared first so that it outlives everything that schedules on it.
  FakeLoop loop;
  FakeStorage storage;
  FakeDom dom;
  FakeHttp http;
  FakeWebSocketFactory sockets;
  FakeHostBridge host;
  FakeBrowserKeys keys;
  FakePage page;
  FakeIntl intl;
  FakeRandom random;
  FakeUser user;
  FakeMedia media;
  FakeGraphics graphics{media};
  FakeVideoFrames video;
  FakeFiles files{dom, loop};

 private:
  Platform m_platform;
};

}  // namespace lanternby
