/*
 * Turns one text frame from the presence service into one typed message. readServerFrame parses
 * the text, takes its "t" and hands a Reader to readKnown, whose chain of comparisons picks the
 * fields to read and the struct to build. Each branch ends in valid, invalid or ignored, so a
 * caller finds a message only on a Valid frame. Invalid and Ignored are distinct outcomes: a
 * broken snapshot or occupant is Invalid, while an unusable activity, gesture or room message is
 * Ignored. No state is kept between frames.
 */
#include "server_messages.h"

#include <algorithm>
#include <array>

namespace lanternby::presence {

namespace jf = json_fields;
using namespace incoming;

namespace {

// Nothing ties this list to the comparisons in readKnown, so a type added there has to be added
// here as well if it is a room event. Types such as "lobby", "stood" and "conversations-changed"
// are read by readKnown but are not room events.
constexpr std::array kRoomEventTypes = {"welcome",
                                        "room-state",
                                        "hidden-seats",
                                        "sat",
                                        "updated",
                                        "you-sat",
                                        "moved",
                                        "you-moved",
                                        "move-throttled",
                                        "seat-taken",
                                        "left",
                                        "activity",
                                        "presence",
                                        "watching",
                                        "doorway",
                                        "reacted",
                                        "react-throttled",
                                        "room-message",
                                        "room-message-throttled",
                                        "room-message-rejected",
                                        "room-message-muted",
                                        "error",
                                        "room-removed"};

// Field access for one frame. It holds references only, so the parsed frame and the resolver must
// outlive it; readServerFrame builds it as a temporary for the single readKnown call.
struct Reader {
  const Json& frame;
  const AvatarResolver& avatars;

  std::optional<std::string> text(std::string_view key) const { return jf::text(frame, key); }
  std::optional<std::string> nonEmpty(std::string_view key) const { return jf::nonEmptyText(frame, key); }
  // A missing number and one sent as text both give the fallback, so "until":"9" reads as 0 where
  // the fallback is 0.
  double numberOr(std::string_view key, double fallback) const {
    return jf::finiteNumber(frame, key).value_or(fallback);
  }
  // No text under the key gives nothing. When no resolver is set, the address is passed on exactly
  // as it was sent.
  std::optional<std::string> avatar(std::string_view key) const {
    auto address = text(key);
    if (!address) return std::nullopt;
    return avatars ? avatars(*address) : *address;
  }
  // A person id, or nothing for null or absent; false when it is something else.
  bool personOrRoom(std::string_view key, std::optional<std::string>& out) const {
    // Null and absent both return true and leave out untouched, so the caller's empty optional
    // goes on meaning the whole room.
    const Json* value = jf::member(frame, key);
    if (!value || value->is_null()) return true;
    if (!value->is_string()) return false;
    // The dereference relies on the is_string check above it.
    out = *jf::textOf(value);
    return true;
  }
  // A missing occupant and one that readOccupant refuses look the same to the caller: nothing.
  std::optional<Occupant> occupant() const {
    const Json* value = jf::member(frame, "occupant");
    return value ? readOccupant(*value, avatars) : std::nullopt;
  }
};

ServerFrame valid(std::string type, ServerMessage message) {
  return {FrameKind::Valid, std::move(type), std::move(message)};
}
ServerFrame invalid(std::string type) { return {FrameKind::Invalid, std::move(type), std::nullopt}; }
ServerFrame ignored(std::string type) { return {FrameKind::Ignored, std::move(type), std::nullopt}; }

// Reads the body shared by "welcome" and "room-state". Nothing returned means the whole message is
// refused, so a partly filled snapshot never reaches the caller.
std::optional<Snapshot> readSnapshot(const Reader& in, bool roomState) {
  Snapshot snapshot;
  snapshot.roomState = roomState;
  const Json* occupants = jf::member(in.frame, "occupants");
  if (!occupants || !occupants->is_array()) return std::nullopt;
  for (const Json& entry : *occupants) {
    auto occupant = readOccupant(entry, in.avatars);
    // One bad entry refuses the whole list; skipping it would give a snapshot that silently lacks
    // a person.
    if (!occupant) return std::nullopt;
    snapshot.occupants.push_back(std::move(*occupant));
  }
  snapshot.you = in.nonEmpty("you");
  // "welcome" must carry a non-empty "you"; "room-state" may leave it out, and the snapshot then
  // holds none.
  if (!roomState && !snapshot.you) return std::nullopt;
  // An absent list leaves hiddenSeats empty, but one that is present and malformed, such as
  // ["tl2",3], refuses the snapshot. The separate "hidden-seats" message is more lenient.
  if (const Json* hidden = jf::member(in.frame, "hiddenSeats")) {
    auto seats = readTextList(*hidden);
    if (!seats) return std::nullopt;
    snapshot.hiddenSeats = std::move(*seats);
  }
  // The one number with no fallback here: without a finite server time the snapshot is refused.
  auto serverTime = jf::finiteNumber(in.frame, "serverTime");
  if (!serverTime) return std::nullopt;
  snapshot.serverTime = *serverTime;
  // Cooldowns cannot refuse a snapshot: "cooldowns":7 still gives a Valid one.
  snapshot.cooldowns = readCooldowns(jf::member(in.frame, "cooldowns"));
  return snapshot;
}

// Branches are tried in order and each returns, so a type is handled by the first one that names
// it. Optional fields go into the message as they are; required ones are checked before they are
// dereferenced.
ServerFrame readKnown(const std::string& type, const Reader& in) {
  const Json& frame = in.frame;
  if (type == "authenticated") {
    Authenticated message;
    message.connectionId = in.text("connectionId");
    // An account that cannot be read leaves the field empty and the frame stays Valid, unlike
    // "account" below, where the account is the whole message.
    if (const Json* account = jf::member(frame, "account")) message.account = readAccount(*account);
    return valid(type, std::move(message));
  }
  if (type == "account") {
    const Json* value = jf::member(frame, "account");
    auto account = value ? readAccount(*value) : std::nullopt;
    if (!account) return invalid(type);
    return valid(type, AccountChanged{std::move(*account)});
  }
  if (type == "auth-required") return valid(type, AuthRequired{});
  if (type == "welcome" || type == "room-state") {
    auto snapshot = readSnapshot(in, type == "room-state");
    if (!snapshot) return invalid(type);
    return valid(type, std::move(*snapshot));
  }
  if (type == "hidden-seats") {
    const Json* value = jf::member(frame, "hiddenSeats");
    auto seats = value ? readTextList(*value) : std::nullopt;
    // A missing or malformed list becomes an empty one, so this message is Valid whatever it
    // carries and then names no hidden seats.
    return valid(type, HiddenSeats{seats.value_or(std::vector<std::string>{})});
  }
  // Three types with the same payload and the same rule; only the struct differs, and that tells
  // the receiver which event it was.
  if (type == "sat" || type == "updated" || type == "you-sat") {
    auto occupant = in.occupant();
    if (!occupant) return invalid(type);
    if (type == "sat") return valid(type, Sat{std::move(*occupant)});
    if (type == "updated") return valid(type, Updated{std::move(*occupant)});
    return valid(type, YouSat{std::move(*occupant)});
  }
  if (type == "moved") {
    auto id = in.nonEmpty("id");
    auto seatId = in.nonEmpty("seatId");
    if (!id || !seatId) return invalid(type);
    return valid(type, Moved{std::move(*id), std::move(*seatId)});
  }
  if (type == "you-moved") {
    auto seatId = in.nonEmpty("seatId");
    if (!seatId) return invalid(type);
    // cooldownStartedAt stays optional so that absence can be told from 0, while a missing
    // nextMoveAt simply becomes 0.
    return valid(
        type, YouMoved{std::move(*seatId), jf::finiteNumber(frame, "cooldownStartedAt"), in.numberOr("nextMoveAt", 0)});
  }
  if (type == "move-throttled") return valid(type, MoveThrottled{in.numberOr("until", 0)});
  if (type == "seat-taken") {
    auto seatId = in.nonEmpty("seatId");
    if (!seatId) return invalid(type);
    return valid(type, SeatTaken{std::move(*seatId)});
  }
  if (type == "left") {
    auto id = in.nonEmpty("id");
    if (!id) return invalid(type);
    return valid(type, Left{std::move(*id), in.text("reason")});
  }
  if (type == "activity") {
    auto id = in.nonEmpty("id");
    const Json* value = jf::member(frame, "activity");
    auto activity = value ? parseActivity(*value) : std::nullopt;
    // A missing id or an unknown activity drops the frame as Ignored, where "moved" or "left"
    // without an id would be Invalid.
    if (!id || !activity) return ignored(type);
    return valid(type, ActivityChanged{std::move(*id), std::move(*activity)});
  }
  if (type == "presence") {
    auto id = in.nonEmpty("id");
    auto state = in.text("state");
    // The state is compared exactly before normalisePresence sees it, so "AWAY" or "asleep" drops
    // the frame.
    if (!id || !state || (*state != "here" && *state != "pause" && *state != "away")) return ignored(type);
    return valid(type, PresenceChanged{std::move(*id), normalisePresence(std::string_view(*state))});
  }
  if (type == "watching") {
    auto id = in.nonEmpty("id");
    const Json* value = jf::member(frame, "watching");
    // An absent key and a null value differ: absent is Ignored, while null is a Valid change that
    // clears what the person was watching.
    if (!id || !value) return ignored(type);
    if (value->is_null()) return valid(type, WatchingChanged{std::move(*id), std::nullopt});
    auto watching = readWatching(*value);
    if (!watching) return ignored(type);
    return valid(type, WatchingChanged{std::move(*id), std::move(*watching)});
  }
  // The member pointer is passed on unchecked, so readDoorway also receives null when "people" is
  // absent.
  if (type == "doorway") return valid(type, Doorway{readDoorway(jf::member(frame, "people"), in.avatars)});
  if (type == "reacted") {
    Reacted message;
    auto fromId = in.nonEmpty("fromId");
    auto from = in.text("from");
    auto kind = in.nonEmpty("kind");
    // Gestures and room messages have no rule that refuses them: one that cannot be shown is dropped.
    if (!fromId || !from || !kind || !in.personOrRoom("to", message.to)) return ignored(type);
    // Values are moved out only after all the checks have passed.
    message.fromId = std::move(*fromId);
    message.from = std::move(*from);
    message.kind = std::move(*kind);
    message.fromAvatarUrl = in.avatar("fromAvatarUrl");
    // A cooldown that cannot be read leaves the field empty; the gesture itself is still
    // delivered.
    if (const Json* cooldown = jf::member(frame, "cooldown")) message.cooldown = readCooldownWindow(*cooldown);
    return valid(type, std::move(message));
  }
  if (type == "react-throttled") {
    ReactThrottled message;
    auto kind = in.nonEmpty("kind");
    if (!kind || !in.personOrRoom("to", message.to)) return ignored(type);
    message.kind = std::move(*kind);
    message.startedAt = in.numberOr("startedAt", 0);
    message.until = in.numberOr("until", 0);
    return valid(type, std::move(message));
  }
  if (type == "room-message") {
    auto id = in.nonEmpty("id");
    auto fromId = in.nonEmpty("fromId");
    auto from = in.text("from");
    auto text = in.text("text");
    auto at = jf::finiteNumber(frame, "at");
    // The sender's name and the text may be empty strings, but the two ids may not. A message
    // without a finite time is dropped.
    if (!id || !fromId || !from || !text || !at) return ignored(type);
    return valid(type, RoomMessage{std::move(*id), std::move(*fromId), std::move(*from), in.avatar("fromAvatarUrl"),
                                   std::move(*text), *at});
  }
  if (type == "room-message-throttled")
    return valid(type, RoomMessageThrottled{in.numberOr("startedAt", 0), in.numberOr("until", 0)});
  if (type == "room-message-rejected")
    return valid(type, RoomMessageRejected{in.text("reason").value_or("invalid-message")});
  // Shares a struct with "room-message-rejected"; the fixed reason is what tells the two apart.
  if (type == "room-message-muted") return valid(type, RoomMessageRejected{"moderator-muted"});
  if (type == "conversations-changed") return valid(type, ConversationsChanged{});
  if (type == "lobby") {
    const Json* value = jf::member(frame, "rooms");
    auto rooms = value ? readLobbyRooms(*value) : std::nullopt;
    if (!rooms) return invalid(type);
    return valid(type, Lobby{std::move(*rooms)});
  }
  if (type == "room-removed") return valid(type, RoomRemoved{in.text("roomId")});
  if (type == "error")
    return valid(type,
                 ServerError{in.text("reason").value_or("unknown"), in.text("roomId"), in.text("suggestedRoomId")});
  if (type == "stood") {
    auto roomId = in.text("roomId");
    if (!roomId) return invalid(type);
    return valid(type, Stood{std::move(*roomId)});
  }
  if (type == "server-handoff") {
    // A missing or non-numeric delay counts as 0 before clamping, so 60000 gives 5000, 1200 stays
    // and -40 gives 0.
    double delay = std::clamp(in.numberOr("retryAfterMs", 0), 0.0, kLongestHandoffDelayMs);
    return valid(type, ServerHandoff{delay});
  }
  if (type == "account-banned")
    return valid(type, AccountBanned{in.text("until"), in.text("reference"), in.text("discord")});
  if (type == "account-deleted") return valid(type, AccountDeleted{});
  if (type == "profile-reset-required") {
    ProfileResetRequired message;
    if (const Json* account = jf::member(frame, "account")) message.account = readAccount(*account);
    return valid(type, std::move(message));
  }
  if (type == "upgrade-required") return valid(type, UpgradeRequired{in.text("minimumVersion")});
  // An unknown type is not echoed back: the frame's type stays empty.
  return ignored({});
}

}  // namespace

bool isRoomEventType(std::string_view type) {
  // Comparing with a string_view compares the characters, not the pointers held in the array.
  return std::find(kRoomEventTypes.begin(), kRoomEventTypes.end(), type) != kRoomEventTypes.end();
}

ServerFrame readServerFrame(std::string_view text, const AvatarResolver& avatars) {
  auto frame = parseJson(text);
  // Text that does not parse and JSON that is not an object both give the default frame, which is
  // Ignored with an empty type and no message.
  if (!frame || !frame->is_object()) return {};
  auto type = jf::text(*frame, "t");
  if (!type) return {};
  return readKnown(*type, Reader{*frame, avatars});
}

}  // namespace lanternby::presence
