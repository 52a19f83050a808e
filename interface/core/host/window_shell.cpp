/*
 * Prepares a window's page and returns the shell that owns its drag-region listener; a missing
 * container ends the mount before the title, root classes or listener are touched.
 */
#include "window_shell.h"

#include "interface/core/host/drag_region.h"
#include "interface/core/host/platform_classes.h"

namespace lanternby {

Result<std::unique_ptr<WindowShell>> WindowShell::mount(Platform& platform, std::string_view containerId) {
  NodeId container = platform.dom.getElementById(containerId);
  if (!container) return makeError(kStageMissingError);
  platform.dom.setTitle(kProductName);
  applyPlatformClasses(platform);
  return std::unique_ptr<WindowShell>(
      new WindowShell(ui::Element(platform.dom, container), installDragRegions(platform)));
}

}  // namespace lanternby
