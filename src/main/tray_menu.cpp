/*
 * Builds a new list on each call, pairing an item's id with its label, in menu order.
 */
#include "tray_menu.h"

namespace lanternby::host {

std::vector<platform::TrayItem> trayMenuItems() {
  return {
      {"open", "Open the room"},      {"pill", "Show the pill"},
      {"settings", "Settings\u2026"}, {"updates", "Check for updates\u2026"},
      {"quit", "Quit Lanternby"},
  };
}

}  // namespace lanternby::host
