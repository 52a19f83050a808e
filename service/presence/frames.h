// Parsing of the frames a client sends on the presence channel. Every value is checked here with
// the client's own rules, so the hub only ever sees well-formed requests (or knows exactly which
// part was wrong and can give the documented refusal).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "service/presence/records.h"

namespace lanternby::presence {

enum class DepartureKind { Update, Close };

namespace frame {

struct Authenticate {
  std::string accessToken;         // empty when missing or not text
  std::string clientVersion;       // empty when missing or not text
  bool protocolSupported = false;  // protocolVersion is the number 1
};
struct Hello {
  std::optional<std::string> placeId;  // text, possibly unknown
  std::optional<std::string> zone;     // only a plausible IANA zone name
};
struct WatchLobby {};
struct Sit {
  std::string seatId;                // as sent when text, else empty
  std::optional<Activity> activity;  // nothing when invalid
  PresenceState presence = PresenceState::Here;
};
struct Move {
  std::string seatId;
};
struct SetActivity {
  std::optional<Activity> activity;
};
struct SetPresence {
  std::optional<PresenceState> state;  // only here or away
};
struct SetWatching {
  bool valid = false;                // false: ignore the frame
  std::optional<Watching> watching;  // nothing: the screen closed (null)
};
struct React {
  std::optional<std::string> to;  // nothing: the whole room
  bool toValid = true;            // `to` was text or null
  std::string kind;               // as sent when text
};
struct RoomMessage {
  std::optional<std::string> text;  // trimmed, 1–200 code points; nothing when invalid
};
struct Stand {};
struct PageExit {
  std::optional<DepartureKind> kind;
};
struct PageResume {};
// Not JSON, not an object, no text `t`, or a `t` nobody knows: ignored.
struct Ignored {};

}  // namespace frame

using ClientFrame = std::variant<frame::Ignored, frame::Authenticate, frame::Hello, frame::WatchLobby, frame::Sit,
                                 frame::Move, frame::SetActivity, frame::SetPresence, frame::SetWatching, frame::React,
                                 frame::RoomMessage, frame::Stand, frame::PageExit, frame::PageResume>;

ClientFrame parseClientFrame(std::string_view text);

inline constexpr std::size_t kRoomMessageLimit = 200;
// Trimmed text of 1–200 code points without control characters (line feeds allowed).
std::optional<std::string> validRoomMessage(std::string_view text);

// [A-Za-z0-9_+\-/]{1,100}
bool isPlausibleZone(std::string_view zone);

// The body of POST "/v1/presence/departing": {connectionId, kind}.
struct DepartureNotice {
  std::string connectionId;
  DepartureKind kind = DepartureKind::Close;
};
std::optional<DepartureNotice> parseDepartureNotice(std::string_view body);

}  // namespace lanternby::presence
