// The tray icon "lanternby" and its menu.
#pragma once

#include <vector>

#include "../platform/shell.h"

namespace lanternby::host {

inline constexpr char kTrayId[] = "lanternby";

// The five items in order; the texts never change.
std::vector<platform::TrayItem> trayMenuItems();

}  // namespace lanternby::host
