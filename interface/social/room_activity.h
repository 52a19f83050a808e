// What a person wants to see of the room's life: speech bubbles and gesture marks, each on or off,
// remembered under "lanternby:room-activity:v1". Every screen of the window that watches the
// preference hears each write.
#pragma once

#include <functional>

#include "interface/platform/registration.h"
#include "interface/platform/storage.h"

namespace lanternby::social {

inline constexpr char kRoomActivityKey[] = "lanternby:room-activity:v1";

struct RoomActivity {
  bool speech = true;
  bool reactions = true;
  bool operator==(const RoomActivity&) const = default;
};

// Both on when nothing (or nothing readable) is stored; the older words "all", "reactions" and
// "none" are understood.
RoomActivity readRoomActivity(KeyValueStore& storage);
// Stores the preference (a failing store is ignored) and tells every watcher of this store.
void writeRoomActivity(KeyValueStore& storage, RoomActivity activity);
// Calls the listener after each write until the registration ends.
Registration watchRoomActivity(KeyValueStore& storage, std::function<void(RoomActivity)> listener);

}  // namespace lanternby::social
