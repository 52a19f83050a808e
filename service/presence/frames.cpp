/*
 * Turns the text of client frames and departure notices into typed values for the hub, without
 * throwing on malformed JSON. The "t" member picks the frame type, and each branch reads its own
 * members. Text that is no object, or whose type is missing or unknown, becomes Ignored. A bad
 * member usually leaves its field empty or marked invalid instead of discarding the frame, so the
 * receiver has to check the fields.
 */
#include "service/presence/frames.h"

#include "common/text.h"
#include "service/base/text.h"

namespace lanternby::presence {

namespace {

const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string textOr(const Json* value, std::string fallback = {}) {
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

std::optional<DepartureKind> departureKindOf(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  auto& text = value->get_ref<const std::string&>();
  if (text == "update") return DepartureKind::Update;
  if (text == "close") return DepartureKind::Close;
  return std::nullopt;
}

// Anything but an object comes back as a null value, so callers need only test is_object.
Json parseObject(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return Json();
  return value;
}

}  // namespace

// Checks the length and the characters only, not whether such a zone exists: "Etc/GMT+5" passes,
// and so would "abc", but a name with a space does not.
bool isPlausibleZone(std::string_view zone) {
  if (zone.empty() || zone.size() > 100) return false;
  for (char c : zone) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
              c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> validRoomMessage(std::string_view text) {
  return service_text::messageText(text, kRoomMessageLimit);
}

ClientFrame parseClientFrame(std::string_view text) {
  Json value = parseObject(text);
  if (!value.is_object()) return frame::Ignored{};
  const Json* type = member(value, "t");
  if (!type || !type->is_string()) return frame::Ignored{};
  const std::string& t = type->get_ref<const std::string&>();

  if (t == "authenticate") {
    frame::Authenticate out;
    out.accessToken = textOr(member(value, "accessToken"));
    out.clientVersion = textOr(member(value, "clientVersion"));
    const Json* protocol = member(value, "protocolVersion");
    // The number 1 passes, also when written 1.0; the string "1" or a missing member does not.
    out.protocolSupported = protocol && protocol->is_number() && protocol->get<double>() == 1;
    return out;
  }
  if (t == "hello") {
    frame::Hello out;
    if (const Json* place = member(value, "roomId"); place && place->is_string())
      out.placeId = place->get<std::string>();
    if (const Json* zone = member(value, "zone"); zone && zone->is_string()) {
      auto& zoneText = zone->get_ref<const std::string&>();
      // An implausible zone is left out while the rest of the hello still counts.
      if (isPlausibleZone(zoneText)) out.zone = zoneText;
    }
    return out;
  }
  if (t == "watch-lobby") return frame::WatchLobby{};
  if (t == "sit") {
    frame::Sit out;
    out.seatId = textOr(member(value, "seatId"));
    if (const Json* activity = member(value, "activity")) out.activity = parseActivity(*activity);
    // A presence that is given but unreadable becomes Here; one that is absent leaves the field's
    // default.
    if (const Json* presence = member(value, "presence"))
      out.presence = readPresenceState(*presence).value_or(PresenceState::Here);
    return out;
  }
  if (t == "move") return frame::Move{textOr(member(value, "seatId"))};
  if (t == "activity") {
    frame::SetActivity out;
    if (const Json* activity = member(value, "activity")) out.activity = parseActivity(*activity);
    return out;
  }
  if (t == "presence") {
    frame::SetPresence out;
    if (const Json* state = member(value, "state")) {
      auto parsed = readPresenceState(*state);
      // This frame cannot set Pause: it leaves the state unset, just as an unreadable value does.
      if (parsed && *parsed != PresenceState::Pause) out.state = parsed;
    }
    return out;
  }
  if (t == "watching") {
    frame::SetWatching out;
    const Json* watching = member(value, "watching");
    // Null and a missing member differ here. Null is a valid request to watch nothing, while a
    // missing or unreadable value never sets valid.
    if (!watching) return out;
    if (watching->is_null()) {
      out.valid = true;
    } else if (auto parsed = readWatching(*watching)) {
      out.valid = true;
      out.watching = std::move(parsed);
    }
    return out;
  }
  if (t == "react") {
    frame::React out;
    const Json* to = member(value, "to");
    // A missing or null "to" is acceptable and names no person, but another type, such as the
    // number 5, marks the target invalid.
    if (to && to->is_string())
      out.to = to->get<std::string>();
    else
      out.toValid = !to || to->is_null();
    out.kind = textOr(member(value, "kind"));
    return out;
  }
  if (t == "room-message") {
    frame::RoomMessage out;
    // The text stays unset both when it is no string and when validRoomMessage refuses it.
    if (const Json* message = member(value, "text"); message && message->is_string())
      out.text = validRoomMessage(message->get_ref<const std::string&>());
    return out;
  }
  if (t == "stand") return frame::Stand{};
  // An unknown kind still gives a PageExit, only without a kind; a departure notice below is
  // refused in that case.
  if (t == "page-exit") return frame::PageExit{departureKindOf(member(value, "kind"))};
  if (t == "page-resume") return frame::PageResume{};
  return frame::Ignored{};
}

// Needs both a non-empty connection id and a known kind: {"connectionId":"c","kind":"close"} is
// accepted, but with the kind "reload" it gives nothing.
std::optional<DepartureNotice> parseDepartureNotice(std::string_view body) {
  Json value = parseObject(body);
  if (!value.is_object()) return std::nullopt;
  const Json* connectionId = member(value, "connectionId");
  auto kind = departureKindOf(member(value, "kind"));
  if (!connectionId || !connectionId->is_string() || connectionId->get_ref<const std::string&>().empty() || !kind)
    return std::nullopt;
  return DepartureNotice{connectionId->get<std::string>(), *kind};
}

}  // namespace lanternby::presence
