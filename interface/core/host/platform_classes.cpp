#include "platform_classes.h"

#include "interface/core/host/host.h"

namespace lanternby {

void applyPlatformClasses(Platform& platform) {
  NodeId root = platform.dom.documentElement();
  bool inHost = isInHost(platform);
  platform.dom.toggleClass(root, kPlatformWebClass, !inHost);
  bool macos = inHost && platform.page.userAgent().find("Mac OS X") != std::string::npos;
  platform.dom.toggleClass(root, kPlatformMacosClass, macos);
}

}  // namespace lanternby
