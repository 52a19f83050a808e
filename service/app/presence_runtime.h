#pragma once

// The presence hub in the running process: it lives on its own event loop (one thread, so room
// logic needs no locks); WebSocket sessions and API handlers on the HTTP pool reach it only by
// posting onto that loop.

#include "service/api/presence_events.h"
#include "service/base/clock.h"
#include "service/base/result.h"
#include "service/net/server.h"
#include "service/presence/hub.h"

#include <filesystem>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanternby {

// A moderator removed `accountId` from `placeId` at `atMs`.
struct RoomRemoval {
  std::string accountId;
  std::string placeId;
  std::int64_t atMs = 0;
};

class PresenceRuntime {
 public:
  virtual ~PresenceRuntime() = default;
  virtual PresenceEvents& events() = 0;
  // Null when this build has no presence channel.
  virtual net::PresenceTransport* transport() = 0;
  // The held seats, for the next process (PresenceHub::exportSeats); nothing when the hub's
  // loop did not answer.
  virtual std::optional<std::string> exportSeats() = 0;
  // Seats a previous process saved; how many were restored. Call it before connections arrive.
  virtual std::size_t importSeats(std::string text) = 0;
  // Room removals the previous process made, still in force (PresenceHub::restoreRemoval).
  virtual void restoreRemovals(std::vector<RoomRemoval> removals) = 0;
  // The process is stopping: hands every connection off and lets them go quietly
  // (PresenceHub::beginStop).
  virtual void beginStop(std::int64_t retryAfterMs) = 0;
};

struct PresenceSetup {
  std::filesystem::path assetsDir;  // holds places.json and rooms/{roomId}/seats.json
  presence::HubConfig config;
};

// Loads the catalogue and starts the hub's timers on `loop` (which the caller starts and stops).
ApiResult<std::unique_ptr<PresenceRuntime>> createPresenceRuntime(const PresenceSetup&, presence::AccountDirectory&,
                                                                  const Clock&, net::EventLoop& loop);

}  // namespace lanternby
