/*
 * Fills in the start options of both windows and returns them with the room first. Both load a
 * page from the same origin and share a title.
 */
#include "window_definitions.h"

#include "app_identity.h"

namespace lanternby::host {

std::vector<platform::WindowOptions> windowDefinitions() {
  platform::WindowOptions room;
  room.label = kRoomWindow;
  room.url = std::string(kAppOrigin) + "/index.html";
  room.title = kProductName;
  room.size = {1280, 800};
  // Keeps the 1280 by 800 shape: 900 / 1.6 is 562.5, rounded up.
  room.minimumSize = platform::Size{900, 563};
  room.centred = true;
  room.titleBarOverContent = true;
  room.visible = true;
  room.shadow = true;

  platform::WindowOptions pill;
  pill.label = kPillWindow;
  pill.url = std::string(kAppOrigin) + "/mini.html";
  pill.title = kProductName;
  pill.size = {232, 46};
  pill.resizable = false;
  pill.maximizable = false;
  pill.decorated = false;
  pill.transparent = true;
  pill.shadow = false;
  pill.alwaysOnTop = true;
  pill.skipTaskbar = true;
  // Created with the room but not shown; something has to show it later.
  pill.visible = false;

  return {room, pill};
}

}  // namespace lanternby::host
