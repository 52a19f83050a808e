// The pill window's entry point, called by the loader once the module has started.
//
// It mounts the window's shell (title, platform classes, drag regions) around the page's pill
// container. The badge and its presence connection join here when they land.
#include <emscripten.h>

#include <memory>

#include "interface/core/host/window_shell.h"
#include "interface/platform/web/web_platform.h"

namespace {

std::unique_ptr<lanternby::WindowShell>& shell() {
  static std::unique_ptr<lanternby::WindowShell> instance;  // lives as long as the page
  return instance;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void lanternby_start_pill() {
  if (shell()) return;  // started once
  lanternby::Platform& platform = lanternby::webPlatform();
  auto mounted = lanternby::WindowShell::mount(platform, lanternby::kPillId);
  if (!mounted) {
    platform.page.log(mounted.error().text);
    return;
  }
  shell() = std::move(mounted.value());
}
