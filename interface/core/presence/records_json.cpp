/*
 * Turns parsed JSON into presence records by looking up each member as an optional and letting the
 * empty ones decide the outcome. Occupants, lobby rooms and text lists refuse the whole value when
 * a required part is missing, while cooldowns and the doorway leave out just the broken part.
 * Required members are checked before they are moved into a record, so a refusal never leaves one
 * half filled.
 */
#include "records_json.h"

#include <cstdlib>
#include <set>

#include "common/text.h"

namespace lanternby::presence {

namespace jf = json_fields;

namespace {

std::optional<std::string> optionalText(const Json& object, std::string_view key) { return jf::text(object, key); }

// A non-negative whole number that a script can hold exactly.
std::optional<std::int64_t> readCount(const Json* value) {
  auto number = jf::finiteNumberOf(value);
  // The range check has to come before the casts below, because converting a double outside the
  // int64 range is undefined behaviour.
  if (!number || *number < 0 || *number > 9007199254740991.0) return std::nullopt;
  // A fraction does not survive the round trip: 1.5 becomes 1, and 1 differs from 1.5.
  if (static_cast<double>(static_cast<std::int64_t>(*number)) != *number) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<std::string> resolvedAvatar(const Json& object, std::string_view key, const AvatarResolver& avatars) {
  auto address = jf::text(object, key);
  if (!address) return std::nullopt;
  // Calling an empty std::function throws, so without a resolver the address is kept as it was
  // sent.
  return avatars ? avatars(*address) : *address;
}

}  // namespace

std::optional<CooldownWindow> readCooldownWindow(const Json& value) {
  auto startedAt = jf::finiteNumber(value, "startedAt");
  auto until = jf::finiteNumber(value, "until");
  if (!startedAt || !until || !(*until > *startedAt)) return std::nullopt;
  return CooldownWindow{*startedAt, *until};
}

Cooldowns readCooldowns(const Json* value) {
  Cooldowns cooldowns;
  if (!value || !value->is_object()) return cooldowns;
  // Move and message are read independently: a broken window leaves its own field empty and does
  // not affect the other.
  if (const Json* move = jf::member(*value, "move")) cooldowns.move = readCooldownWindow(*move);
  if (const Json* message = jf::member(*value, "message")) cooldowns.message = readCooldownWindow(*message);
  const Json* reactions = jf::member(*value, "reactions");
  if (reactions && reactions->is_array()) {
    for (const Json& entry : *reactions) {
      auto window = readCooldownWindow(entry);
      auto kind = jf::text(entry, "kind");
      if (!window || !kind) continue;
      const Json* to = jf::member(entry, "to");
      ReactionCooldown reaction{window->startedAt, window->until, *kind, std::nullopt};
      // An absent or null "to" means the whole room. Any other value that is not text drops the
      // entry, since keeping it without a target would turn a cooldown towards one person into one
      // for everybody.
      if (to && to->is_string())
        reaction.to = *jf::textOf(to);
      else if (to && !to->is_null())
        continue;
      cooldowns.reactions.push_back(std::move(reaction));
    }
  }
  return cooldowns;
}

std::optional<Occupant> readOccupant(const Json& value, const AvatarResolver& avatars) {
  if (!value.is_object()) return std::nullopt;
  Occupant occupant;
  auto id = jf::nonEmptyText(value, "id");
  auto name = jf::nonEmptyText(value, "name");
  auto seatId = jf::nonEmptyText(value, "seatId");
  auto since = jf::finiteNumber(value, "since");
  if (!id || !name || !seatId || !since) return std::nullopt;
  const Json* activityValue = jf::member(value, "activity");
  if (!activityValue) return std::nullopt;
  auto activity = parseActivity(*activityValue);
  if (!activity) return std::nullopt;

  occupant.id = std::move(*id);
  occupant.name = std::move(*name);
  occupant.seatId = std::move(*seatId);
  occupant.since = *since;
  occupant.activity = std::move(*activity);
  // Without this member the occupant keeps the default, Here.
  if (const Json* presence = jf::member(value, "presence")) occupant.presence = normalisePresence(*presence);
  occupant.avatarUrl = resolvedAvatar(value, "avatarUrl", avatars);
  occupant.zone = optionalText(value, "zone");
  occupant.place = optionalText(value, "place");
  occupant.origin = optionalText(value, "origin");
  occupant.you = jf::isTrue(value, "you");
  // An invalid watching record leaves the field empty and the person is still accepted.
  if (const Json* watching = jf::member(value, "watching")) occupant.watching = readWatching(*watching);
  return occupant;
}

std::optional<std::vector<LobbyRoom>> readLobbyRooms(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<LobbyRoom> rooms;
  std::set<std::string> seen;
  for (const Json& entry : value) {
    if (!entry.is_object()) return std::nullopt;
    LobbyRoom room;
    auto id = jf::nonEmptyText(entry, "id");
    auto roomId = jf::nonEmptyText(entry, "roomId");
    auto name = jf::nonEmptyText(entry, "name");
    auto count = readCount(jf::member(entry, "count"));
    auto capacity = readCount(jf::member(entry, "capacity"));
    auto recommended = jf::boolean(entry, "recommended");
    // These test whether each optional holds a value, not the value itself, so a count of 0 or a
    // recommended of false passes.
    if (!id || !roomId || !name || !count || !capacity || !recommended) return std::nullopt;
    // Only the place id must be unique, as several places may show the same roomId. This copies
    // the id, so it has to run before the move below.
    if (!seen.insert(*id).second) return std::nullopt;
    const Json* full = jf::member(entry, "full");
    if (full && !full->is_null() && !full->is_boolean()) return std::nullopt;
    room.id = std::move(*id);
    room.roomId = std::move(*roomId);
    room.name = std::move(*name);
    room.count = *count;
    room.capacity = *capacity;
    room.recommended = *recommended;
    // A boolean sent by the service wins. Otherwise 5 of 5 is full, while a count of 50 with
    // capacity 0 is not, because 0 sets no limit.
    room.full = full && full->is_boolean() ? full->get<bool>() : (room.capacity > 0 && room.count >= room.capacity);
    rooms.push_back(std::move(room));
  }
  return rooms;
}

std::vector<DoorwayPerson> readDoorway(const Json* value, const AvatarResolver& avatars) {
  std::vector<DoorwayPerson> people;
  if (!value || !value->is_array()) return people;
  for (const Json& entry : *value) {
    auto id = jf::text(entry, "id");
    auto name = jf::text(entry, "name");
    if (!id || !name) continue;
    // An avatar that is not text costs the person only the picture.
    people.push_back({std::move(*id), std::move(*name), resolvedAvatar(entry, "avatarUrl", avatars)});
  }
  return people;
}

std::optional<std::vector<std::string>> readTextList(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const Json& entry : value) {
    const std::string* entryText = jf::textOf(&entry);
    // One entry that is not text refuses the list, whereas an empty array gives an empty list
    // rather than nothing.
    if (!entryText) return std::nullopt;
    texts.push_back(*entryText);
  }
  return texts;
}

}  // namespace lanternby::presence
