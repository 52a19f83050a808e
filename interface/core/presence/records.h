// The records the presence channel carries, as the interface keeps them once validated: people in
// a room, what they watch, cooldowns, lobby counts and the people at the door.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/watching.h"
#include "interface/core/vocabulary/activity.h"
#include "interface/core/vocabulary/presence_state.h"

namespace lanternby::presence {

struct CooldownWindow {
  double startedAt = 0;
  double until = 0;  // always greater than startedAt
  bool operator==(const CooldownWindow&) const = default;
};

// A gesture cooldown: towards one person, or the whole room when `to` is empty.
struct ReactionCooldown {
  double startedAt = 0;
  double until = 0;
  std::string kind;
  std::optional<std::string> to;
  bool operator==(const ReactionCooldown&) const = default;
};

struct Cooldowns {
  std::optional<CooldownWindow> move;
  std::vector<ReactionCooldown> reactions;
  std::optional<CooldownWindow> message;
  bool operator==(const Cooldowns&) const = default;
};

// A person sitting in a room.
struct Occupant {
  std::string id;
  std::string name;
  std::string seatId;
  double since = 0;  // service clock, ms
  Activity activity;
  PresenceState presence = PresenceState::Here;
  std::optional<std::string> avatarUrl;  // made absolute when under the service's avatar path
  std::optional<std::string> zone;       // IANA time zone as the person's greeting sent it
  std::optional<std::string> place;      // city
  std::optional<std::string> origin;     // two-letter country code
  bool you = false;                      // the receiving user's own entry
  std::optional<Watching> watching;
  bool operator==(const Occupant&) const = default;
};

// One place in a lobby message.
struct LobbyRoom {
  std::string id;      // a place id, unique within the message
  std::string roomId;  // the room the place shows
  std::string name;
  std::int64_t count = 0;
  std::int64_t capacity = 0;  // 0: no limit given
  bool full = false;          // given, or derived from count and capacity
  bool recommended = false;
  bool operator==(const LobbyRoom&) const = default;
};

// Someone standing at the door of a room (in it, without a seat).
struct DoorwayPerson {
  std::string id;
  std::string name;
  std::optional<std::string> avatarUrl;
  bool operator==(const DoorwayPerson&) const = default;
};

}  // namespace lanternby::presence
