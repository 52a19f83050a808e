#pragma once

// What the API and the operator commands tell the presence hub. Implementations hand each call
// to the hub's own loop; the calls that return a value wait for it briefly. Safe from any thread.

#include "service/presence/hub.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lanternby {

class PresenceEvents {
 public:
  virtual ~PresenceEvents() = default;

  virtual presence::DepartureResult departing(std::string accountId, std::string body) = 0;
  virtual void accountChanged(std::string accountId) = 0;
  virtual void blocksChanged(std::string a, std::string b) = 0;
  virtual void accountBanned(std::string accountId) = 0;
  virtual void accountDeleted(std::string accountId) = 0;
  virtual void sessionsRevoked(std::string accountId) = 0;
  virtual void handOffAll(std::int64_t retryAfterMs) = 0;
  // False for a place the hub does not know.
  virtual bool setPlaceOpen(std::string placeId, bool open) = 0;
  virtual void setMinimumClientVersion(std::string version) = 0;
  virtual presence::HubStats stats() = 0;
  virtual void conversationsChanged(std::string accountId) = 0;
  // Moderation (already stored): see PresenceHub::profileReset and removeFromRoom.
  virtual void profileReset(std::string accountId, presence::ProfileReset reset) = 0;
  virtual std::optional<std::string> removeFromRoom(std::string accountId, std::string moderatorId) = 0;
  // Where both accounts are seated now; nothing when they are not together (or the hub is busy).
  virtual std::optional<presence::SharedPlace> sharedPlace(std::string a, std::string b) = 0;
};

}  // namespace lanternby
