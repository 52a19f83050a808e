// Where the active portal's live view and the crossing into a room plug into the lobby. Without
// them a portal shows its picture and an entry is the plain one.
#pragma once

#include <functional>
#include <memory>

#include "interface/lobby/places.h"
#include "interface/platform/dom.h"
#include "interface/platform/registration.h"
#include "interface/room/room_data.h"

namespace lanternby {

namespace room {
class CrossingSource;
}

// A live depth view of a room, shown inside the active portal's disc.
class PortholeView {
 public:
  virtual ~PortholeView() = default;
  virtual bool shows(const room::RoomManifest& room) const = 0;
  virtual void retarget(NodeId disc) = 0;
  virtual void reveal() = 0;
  virtual void conceal() = 0;
  virtual void approach(bool near) = 0;
  // What the crossing continues from; none when this view cannot be dived into.
  virtual room::CrossingSource* crossingSource() { return nullptr; }
};

struct LobbyHooks {
  // Prepares a view for the disc; `done` gets it, or nothing when the room cannot have one (no
  // depth data, assets that failed, no WebGL). Ending the registration abandons the preparation.
  std::function<Registration(NodeId disc, const room::RoomManifest& room,
                             std::function<void(std::unique_ptr<PortholeView>)> done)>
      createPorthole;
  // Runs the crossing from the view and calls done when it finished; the registration stops it.
  std::function<Registration(PortholeView& view, const Place& place, std::function<void()> done)> startCrossing;
};

}  // namespace lanternby
