// The shared screen and the room's sound as neighbours of the room view: the music player (9),
// the sound panel (10), the sound player the room's cues play through (11), the watch follower
// (12) and the screen player (13), wired to each other as the room composes them.
//
//   room::RoomParts parts;
//   screen::addScreenAndSound(parts, {.productEvents = events.sink(), .apiBase = ...});
#pragma once

#include <functional>
#include <string>

#include "interface/platform/screen_ports.h"
#include "interface/room/room_parts.h"
#include "interface/sound/product_events.h"

namespace lanternby::screen {

struct ScreenAndSoundServices {
  sound::ProductEventSink productEvents;
  std::function<std::string()> apiBase;  // where the service serves the bridge page
  ScreenPorts* ports = nullptr;          // frames and the video service's player API
};

// Call it once per room: the parts of one room share one wiring.
void addScreenAndSound(room::RoomParts& parts, ScreenAndSoundServices services);

}  // namespace lanternby::screen
