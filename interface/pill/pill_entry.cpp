// The pill window's entry point, called by the loader once the module has started: the window's
// shell around the page's pill container, the window's session, and the badge.
#include <emscripten.h>

#include <memory>

#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/host/window_shell.h"
#include "interface/pill/pill.h"
#include "interface/platform/web/web_platform.h"

namespace {

struct PillWindow {
  std::unique_ptr<lanternby::WindowShell> shell;
  std::unique_ptr<lanternby::AuthSessionManager> auth;
  std::unique_ptr<lanternby::Pill> pill;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void lanternby_start_pill() {
  static std::unique_ptr<PillWindow> window;  // lives as long as the page
  if (window) return;                         // started once
  lanternby::Platform& platform = lanternby::webPlatform();
  auto mounted = lanternby::WindowShell::mount(platform, lanternby::kPillId);
  if (!mounted) {
    platform.page.log(mounted.error().code);
    return;
  }
  window = std::make_unique<PillWindow>();
  window->shell = std::move(mounted.value());
  window->auth = lanternby::AuthSessionManager::create(platform, lanternby::ServiceSettings::forWindow(platform));
  window->pill = std::make_unique<lanternby::Pill>(platform, window->shell->container(), *window->auth);
}
