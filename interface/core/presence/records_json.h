// One validating reader per presence record, and the writers for the records the interface sends
// (Watching's reader and writer are shared with the service: common/watching.h). A reader refuses the whole record on
// the first broken rule (nothing) and drops unknown members.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core/api/json_fields.h"
#include "records.h"

namespace lanternby::presence {

using json_fields::Json;

// Turns a service avatar path into an absolute address (the session manager's avatarAddress).
using AvatarResolver = std::function<std::string(std::string_view)>;

std::optional<CooldownWindow> readCooldownWindow(const Json& value);
// Never fails: invalid entries are skipped, a malformed value reads as no cooldowns.
Cooldowns readCooldowns(const Json* value);
std::optional<Occupant> readOccupant(const Json& value, const AvatarResolver& avatars);
// The whole list, or nothing when one entry breaks a rule (an id twice included).
std::optional<std::vector<LobbyRoom>> readLobbyRooms(const Json& value);
// Entries without text id and name are skipped; anything but a list reads as empty.
std::vector<DoorwayPerson> readDoorway(const Json* value, const AvatarResolver& avatars);
// A list of texts, or nothing.
std::optional<std::vector<std::string>> readTextList(const Json& value);

inline Json watchingToJson(const Watching& watching) { return watchingJson<Json>(watching); }

}  // namespace lanternby::presence
