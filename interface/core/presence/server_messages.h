// Messages from the presence service, validated. One frame is read into one typed message:
//
//   ServerFrame frame = readServerFrame(text, avatars);
//   frame.kind == FrameKind::Ignored   not JSON, no known "t", or a delta the rules say to ignore
//   frame.kind == FrameKind::Invalid   a known message that broke a rule (frame.type names it)
//   frame.kind == FrameKind::Valid     frame.message holds the typed message
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "interface/core/auth/account.h"
#include "records.h"
#include "records_json.h"

namespace lanternby::presence {

namespace incoming {

struct Authenticated {
  std::optional<std::string> connectionId;
  std::optional<Account> account;
};
struct AccountChanged {
  Account account;
};
struct AuthRequired {};
// "welcome" and "room-state" (roomState set): a full snapshot of the room.
struct Snapshot {
  bool roomState = false;
  std::vector<Occupant> occupants;
  std::optional<std::string> you;
  std::vector<std::string> hiddenSeats;
  double serverTime = 0;
  Cooldowns cooldowns;
};
struct HiddenSeats {
  std::vector<std::string> seatIds;
};
struct Sat {
  Occupant occupant;
};
struct Updated {
  Occupant occupant;
};
struct YouSat {
  Occupant occupant;
};
struct Moved {
  std::string id;
  std::string seatId;
};
struct YouMoved {
  std::string seatId;
  std::optional<double> cooldownStartedAt;  // the receiver uses its own time when absent
  double nextMoveAt = 0;
};
struct MoveThrottled {
  double until = 0;
};
struct SeatTaken {
  std::string seatId;
};
struct Left {
  std::string id;
  std::optional<std::string> reason;
};
struct ActivityChanged {
  std::string id;
  Activity activity;
};
struct PresenceChanged {
  std::string id;
  PresenceState state;
};
struct WatchingChanged {
  std::string id;
  std::optional<Watching> watching;
};  // nothing: closed
struct Doorway {
  std::vector<DoorwayPerson> people;
};
struct Reacted {
  std::string fromId;
  std::string from;
  std::optional<std::string> fromAvatarUrl;
  std::optional<std::string> to;  // nothing: the whole room
  std::string kind;
  std::optional<CooldownWindow> cooldown;
  bool operator==(const Reacted&) const = default;
};
struct ReactThrottled {
  std::optional<std::string> to;
  std::string kind;
  double startedAt = 0;
  double until = 0;
};
struct RoomMessage {
  std::string id;
  std::string fromId;
  std::string from;
  std::optional<std::string> fromAvatarUrl;
  std::string text;
  double at = 0;
  bool operator==(const RoomMessage&) const = default;
};
struct RoomMessageThrottled {
  double startedAt = 0;
  double until = 0;
};
// "room-message-rejected", and "room-message-muted" with the reason "moderator-muted".
struct RoomMessageRejected {
  std::string reason;
};
struct ConversationsChanged {};
struct Lobby {
  std::vector<LobbyRoom> rooms;
};
struct RoomRemoved {
  std::optional<std::string> roomId;
};
struct ServerError {
  std::string reason;
  std::optional<std::string> roomId;
  std::optional<std::string> suggestedRoomId;
  bool operator==(const ServerError&) const = default;
};
struct Stood {
  std::string roomId;
};
struct ServerHandoff {
  double retryAfterMs = 0;
};  // clamped to 0 .. 5000
struct AccountBanned {
  std::optional<std::string> until;
  std::optional<std::string> reference;
  std::optional<std::string> discord;
  bool operator==(const AccountBanned&) const = default;
};
struct AccountDeleted {};
struct ProfileResetRequired {
  std::optional<Account> account;
};
struct UpgradeRequired {
  std::optional<std::string> minimumVersion;
};

}  // namespace incoming

using ServerMessage =
    std::variant<incoming::Authenticated, incoming::AccountChanged, incoming::AuthRequired, incoming::Snapshot,
                 incoming::HiddenSeats, incoming::Sat, incoming::Updated, incoming::YouSat, incoming::Moved,
                 incoming::YouMoved, incoming::MoveThrottled, incoming::SeatTaken, incoming::Left,
                 incoming::ActivityChanged, incoming::PresenceChanged, incoming::WatchingChanged, incoming::Doorway,
                 incoming::Reacted, incoming::ReactThrottled, incoming::RoomMessage, incoming::RoomMessageThrottled,
                 incoming::RoomMessageRejected, incoming::ConversationsChanged, incoming::Lobby, incoming::RoomRemoved,
                 incoming::ServerError, incoming::Stood, incoming::ServerHandoff, incoming::AccountBanned,
                 incoming::AccountDeleted, incoming::ProfileResetRequired, incoming::UpgradeRequired>;

enum class FrameKind { Ignored, Invalid, Valid };

struct ServerFrame {
  FrameKind kind = FrameKind::Ignored;
  std::string type;  // the frame's "t" when it is a known message
  std::optional<ServerMessage> message;
};

inline constexpr double kLongestHandoffDelayMs = 5000;

ServerFrame readServerFrame(std::string_view text, const AvatarResolver& avatars);

// Whether a message type is a room event (held for a prepared room, and reported as unexpected
// data when it breaks a rule).
bool isRoomEventType(std::string_view type);

}  // namespace lanternby::presence
