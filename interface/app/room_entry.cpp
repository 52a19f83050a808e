// The room window's entry point, called by the loader once the module has started: it runs the
// start sequence on the page's stage.
#include <emscripten.h>

#include <memory>

#include "interface/app/application.h"
#include "interface/platform/web/web_platform.h"

extern "C" EMSCRIPTEN_KEEPALIVE void lanternby_start_room() {
  static std::unique_ptr<lanternby::Application> application;  // lives as long as the page
  if (application) return;                                     // started once
  lanternby::Platform& platform = lanternby::webPlatform();
  application = std::make_unique<lanternby::Application>(platform, lanternby::AppScreens{});
  if (auto started = application->start(); !started) platform.page.log(started.error().text);
}
