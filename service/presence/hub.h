// The presence channel's rules, as pure logic over text frames.
//
// The transport (WebSocket sessions) feeds the hub what happens on each connection and gives it a
// ConnectionSink to answer through; the core implements AccountDirectory over its database and
// tells the hub about outside events (profile saved, block made, account banned, operator
// commands). The hub decides who sits where, who sees what, and every answer.
//
// Threading: a PresenceHub is not thread-safe and takes no locks. Every call, including the
// outside events, must come from the one strand the hub lives on; sinks are called from inside
// those calls and must only queue the text for writing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/account.h"
#include "service/base/clock.h"
#include "service/presence/catalogue.h"

namespace lanternby::presence {

using ConnectionId = std::uint64_t;  // chosen by the transport, unique while the process runs
using TimeMs = std::int64_t;         // milliseconds since the Unix epoch, service clock

// WebSocket close codes the hub asks for.
enum class CloseCode : std::uint16_t {
  Normal = 1000,     // after a stopping message, or a token that expired
  GoingAway = 1001,  // the service is shutting down
  Policy = 1008,     // first frame not "authenticate", no authentication in time, frame flood
  TooBig = 1009,     // a frame above the size limit
};

// One open connection, implemented by the transport. The hub never calls a sink after
// disconnected() returned for its id; the transport keeps it alive until then. A sink must not
// call back into the hub from inside sendText or close (post to the strand instead).
using SharedText = std::shared_ptr<const std::string>;

class ConnectionSink {
 public:
  virtual ~ConnectionSink() = default;
  virtual void sendText(std::string text) = 0;
  // One frame for many connections: a transport may keep the one copy until it is written.
  virtual void sendShared(SharedText text) { sendText(*text); }
  // Sends a close frame after what is already queued; the transport then calls disconnected().
  virtual void close(CloseCode code) = 0;
};

// An account as the client's `Account` record carries it, plus what the hub needs to enforce. The
// directory applies lazy expiry: a suspension whose banUntil has passed reads as "active".
struct AccountRecord : WireAccount {
  std::optional<TimeMs> roomMessagesMutedUntilMs;  // moderator message-mute
  std::optional<TimeMs> profileResetAtMs;          // last reset that asked for a review
};

struct SessionRecord {
  std::string accountId;
  TimeMs issuedAtMs = 0;
  TimeMs expiresAtMs = 0;
};

struct RoomMessageRecord {
  std::string id;  // UUID, as sent to the room
  std::string placeId;
  std::string senderId;
  std::string text;
  TimeMs at = 0;
};

// What the hub reads from the core's storage. Calls are synchronous, on the hub's strand.
class AccountDirectory {
 public:
  virtual ~AccountDirectory() = default;
  // The session of a bearer token; nothing when unknown or revoked. The hub itself compares
  // expiresAtMs with its clock, now and later (it sends "auth-required" at expiry).
  virtual std::optional<SessionRecord> session(std::string_view accessToken) = 0;
  virtual std::optional<AccountRecord> account(std::string_view accountId) = 0;
  // Every account in a block relation with accountId, in either direction.
  virtual std::vector<std::string> blockRelations(std::string_view accountId) = 0;
  // A room message was delivered; kept as report and moderation evidence (at least an hour).
  virtual void recordRoomMessage(const RoomMessageRecord& message) {}
  // The account sat in the place at `at`, or is still seated there as a new UTC day begins: the
  // days of its place history.
  virtual void recordSeated(std::string_view accountId, std::string_view placeId, TimeMs at) {}
};

struct HubConfig {
  TimeMs seatGraceMs = 60'000;           // an unattended seat is held this long
  TimeMs closingGraceMs = 5'000;         // ...or this long when the page said it was closing
  TimeMs pauseAfterMs = 10'000;          // an unattended seat shows `pause` from then (brief drops don't)
  TimeMs authenticateWithinMs = 10'000;  // first frame deadline
  TimeMs moveCooldownMs = 30'000;
  TimeMs gestureCooldownMs = 60'000;      // per (recipient, kind)
  TimeMs roomGestureCooldownMs = 15'000;  // room "hello" and "bye"
  TimeMs roomMessageCooldownMs = 5'000;
  TimeMs lobbyIntervalMs = 1'000;  // lobby updates are coalesced to at most one per interval
  TimeMs roomRemovalMs = 600'000;  // a removed person may not enter that place again for this long
  std::size_t maxFrameBytes = 16 * 1024;
  // Per-connection token bucket: a burst of frameBurst, refilled at framesPerSecond. A
  // connection that exhausts it is closed with CloseCode::Policy. Generous: a client sends a
  // handful of frames at once (a reconnection replay) and activity edits while someone types.
  double frameBurst = 40;
  double framesPerSecond = 20;
  std::string minimumClientVersion;  // dotted numbers; empty accepts every version
  std::string communityUrl;          // passed as `discord` in "account-banned"
};

enum class DepartureResult {
  Accepted,
  Invalid,            // not {connectionId, kind} with kind "update" or "close"
  UnknownConnection,  // no open connection of this account has that id
};

struct ProfileReset {
  bool needsReview = false;      // identity details cleared: the person must onboard again
  bool activityCleared = false;  // the seated occupant loses its detail, focus and done
};

// A place where two accounts both hold a seat.
struct SharedPlace {
  std::string id;
  std::string name;
};

struct HubStats {
  std::size_t connections = 0;
  std::size_t authenticated = 0;
  std::size_t seated = 0;
};

class PresenceHub {
 public:
  // Keeps a copy of the catalogue; directory and clock must outlive the hub.
  PresenceHub(const Catalogue& catalogue, AccountDirectory& directory, const Clock& clock, HubConfig config = {});
  ~PresenceHub();
  PresenceHub(const PresenceHub&) = delete;
  PresenceHub& operator=(const PresenceHub&) = delete;

  // --- the transport ---
  void connected(ConnectionId id, ConnectionSink& sink);
  void received(ConnectionId id, std::string_view text);  // one text frame, any size
  // The doorway of the room it was in waits for flushDeferred().
  void disconnected(ConnectionId id);
  // Sends what departures left pending. The transport calls it once the departures queued so far
  // are handled (one doorway for a crowd leaving); tick() calls it too.
  void flushDeferred();
  // Timers: seat grace expiry, authentication deadline, token expiry, coalesced lobby
  // updates, cooldown bookkeeping. Call it often (every 250 ms is plenty).
  void tick();

  // --- outside events, from the API and the operator commands ---
  // POST "/v1/presence/departing" by accountId (the token's account) with its JSON body.
  DepartureResult departing(std::string_view accountId, std::string_view body);
  // Profile, avatar, policy, permissions, activation or message-mute changed: re-read it,
  // send "account" to its connections and "updated" where it sits.
  void accountChanged(std::string_view accountId);
  // A block between a and b was made or lifted (either direction): re-read both relations.
  void blocksChanged(std::string_view a, std::string_view b);
  // The account's status is now a suspension or a permanent ban (already stored).
  void accountBanned(std::string_view accountId);
  void accountDeleted(std::string_view accountId);
  void profileReset(std::string_view accountId, ProfileReset reset);
  // A moderator's room removal: the person stands up where they sit (else where the moderator
  // is), "left" {reason: "removed"} to that room, their connections there get "error"
  // "room-closed" and leave it, and the place refuses them ("room-closed") for roomRemovalMs.
  // Returns the place, or nothing when neither of them is in a room.
  std::optional<std::string> removeFromRoom(std::string_view accountId, std::string_view moderatorId);
  // A removal the previous process made still refuses the person until `untilMs`. Call it
  // before connections arrive; a removal already over is ignored.
  void restoreRemoval(std::string_view accountId, std::string_view placeId, TimeMs untilMs);
  TimeMs roomRemovalMs() const;
  // Every token of the account was revoked for another reason: "auth-required".
  void sessionsRevoked(std::string_view accountId);
  // "server-handoff" to every connection (planned restart, operator command).
  void handOffAll(TimeMs retryAfterMs);
  // The service is stopping: "server-handoff" to every connection, and from then on the hub
  // only lets connections go. Frames are ignored and departures tell nobody (everyone is
  // leaving), so a crowd leaving costs little and the seats can be exported at once.
  void beginStop(TimeMs retryAfterMs);
  // Closing stands everyone there ("room-removed"); false for an unknown place.
  bool setPlaceOpen(std::string_view placeId, bool open);
  void setMinimumClientVersion(std::string version);

  // --- private conversations ---
  // "conversations-changed" to every open connection of the account.
  void conversationsChanged(std::string_view accountId);
  // The place where both accounts hold a seat now (attended or held for its owner), or nothing.
  std::optional<SharedPlace> sharedPlace(std::string_view a, std::string_view b) const;

  HubStats stats() const;

  // Seats outlive a restart of the service: the stopping process writes exportSeats() (after
  // its hand-off), the next one reads it back with importSeats() before it accepts connections.
  // Each restored seat keeps its seat, activity and `since`, and waits for its owner as if the
  // owner had just dropped: a full grace, or what was left of it when the owner had already gone
  // before the export (the time the service was down does not count). Returns how many seats
  // were restored; a seat whose account is no longer active, whose place is closed or gone, or
  // whose seat is gone or taken, is skipped.
  std::string exportSeats() const;
  std::size_t importSeats(std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace lanternby::presence
