/*
 * Creates the browser adapters together on the first webPlatform() call and returns the Platform
 * wired to them; later calls return the same object.
 */
#include "web_platform.h"

#include "web_dom.h"
#include "web_files.h"
#include "web_graphics.h"
#include "web_host.h"
#include "web_media.h"
#include "web_network.h"
#include "web_page.h"
#include "web_scheduler.h"
#include "web_storage.h"

namespace lanternby {

namespace {

// Members are initialised in declaration order, so scheduler must stay above http, which is built
// from it, and platform must stay below the adapters it is given.
struct WebAdapters {
  web::WebScheduler scheduler;
  web::WebStorage storage;
  web::WebDom dom;
  web::WebHttp http{scheduler};
  web::WebSocketFactoryImpl sockets;
  web::WebHostBridge host;
  web::WebBrowserKeys keys;
  web::WebPage page;
  web::WebIntl intl;
  web::WebRandom random;
  web::WebMedia media;
  web::WebGraphics graphics;
  web::WebVideoFrames video;
  web::WebFiles files;
  // The scheduler is passed twice, first as the Clock and then as the Scheduler, since
  // WebScheduler implements both.
  Platform platform{scheduler, scheduler, storage, dom,    http,  sockets,  host,
                    keys,      page,      intl,    random, media, graphics, video, files};
};

}  // namespace

Platform& webPlatform() {
  static WebAdapters* adapters = new WebAdapters();  // never destroyed: the page outlives every user
  return adapters->platform;
}

}  // namespace lanternby
