#include "platform_classes.h"

#include "interface/core/host/host.h"
#include "interface/core/host/host_settings.h"

namespace lanternby {

void applyPlatformClasses(Platform& platform) {
  NodeId root = platform.dom.documentElement();
  bool inHost = isInHost(platform);
  platform.dom.toggleClass(root, kPlatformWebClass, !inHost);
  bool macos = inHost && platform.page.userAgent().find("Mac OS X") != std::string::npos;
  platform.dom.toggleClass(root, kPlatformMacosClass, macos);
  // Wherever the host draws its window buttons over the page, the page's chrome keeps clear of them.
  std::optional<int> controls = hostPageSettings(platform).windowControlsWidth;
  platform.dom.toggleClass(root, kWindowControlsClass, controls.has_value());
  if (controls) platform.dom.setStyle(root, kWindowControlsWidthProperty, std::to_string(*controls) + "px");
}

}  // namespace lanternby
