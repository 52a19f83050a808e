// The browser's Platform: one instance of each web adapter for the window the module runs in.
#pragma once

#include "interface/platform/platform.h"

namespace lanternby {

// Built on first use; lives until the page goes.
Platform& webPlatform();

}  // namespace lanternby
