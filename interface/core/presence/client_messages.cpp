/*
 * Builds each outgoing frame as a JSON object that starts from its type tag, gains the members of
 * that message and is then written to text. The builders keep no state and check neither order nor
 * content, so the caller decides when a frame makes sense. Enum values pass through name
 * functions, which makes those names part of the wire format.
 */
#include "client_messages.h"

#include "records_json.h"

namespace lanternby::presence::outgoing {

namespace {

// Puts the type under "t", the key the receiver tells frames apart by, so a builder adds just its
// own members.
Json message(std::string_view type) {
  Json value = Json::object();
  value["t"] = type;
  return value;
}

}  // namespace

std::string_view pageExitKindName(PageExitKind kind) { return kind == PageExitKind::Update ? "update" : "close"; }

std::string authenticate(std::string_view accessToken, std::string_view clientVersion) {
  Json value = message("authenticate");
  value["accessToken"] = accessToken;
  value["clientVersion"] = clientVersion;
  value["protocolVersion"] = kProtocolVersion;
  return writeJson(value);
}

std::string hello(std::string_view roomId, std::string_view zone) {
  Json value = message("hello");
  value["roomId"] = roomId;
  value["zone"] = zone;
  return writeJson(value);
}

std::string watchLobby() { return writeJson(message("watch-lobby")); }

std::string sit(std::string_view seatId, const Activity& activity, PresenceState presence) {
  Json value = message("sit");
  value["seatId"] = seatId;
  value["activity"] = activityToJson(activity);
  value["presence"] = presenceStateName(presence);
  return writeJson(value);
}

std::string move(std::string_view seatId) {
  Json value = message("move");
  value["seatId"] = seatId;
  return writeJson(value);
}

std::string activity(const Activity& activity) {
  Json value = message("activity");
  value["activity"] = activityToJson(activity);
  return writeJson(value);
}

std::string presence(PresenceState state) {
  Json value = message("presence");
  // The name goes under "state" here, while sit() sends the same names under "presence".
  value["state"] = presenceStateName(state);
  return writeJson(value);
}

std::string watching(const std::optional<Watching>& watching) {
  Json value = message("watching");
  // An empty optional becomes an explicit null, not a missing key:
  // {"t":"watching","watching":null}.
  value["watching"] = watching ? watchingToJson(*watching) : Json(nullptr);
  return writeJson(value);
}

std::string react(const std::optional<std::string>& to, std::string_view kind) {
  Json value = message("react");
  value["to"] = to ? Json(*to) : Json(nullptr);
  value["kind"] = kind;
  return writeJson(value);
}

std::string roomMessage(std::string_view text) {
  Json value = message("room-message");
  value["text"] = text;
  return writeJson(value);
}

std::string stand() { return writeJson(message("stand")); }

std::string pageExit(PageExitKind kind) {
  Json value = message("page-exit");
  value["kind"] = pageExitKindName(kind);
  return writeJson(value);
}

std::string pageResume() { return writeJson(message("page-resume")); }

}  // namespace lanternby::presence::outgoing
