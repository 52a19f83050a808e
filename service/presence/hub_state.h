// Inside the hub: connections, accounts, seats and places, and the helpers every handler uses.
// Only the hub's own .cpp files include this.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "service/presence/frames.h"
#include "service/presence/hub.h"
#include "service/presence/records.h"

namespace lanternby::presence {

struct Cooldown {
  TimeMs startedAt = 0;
  TimeMs until = 0;
  bool live(TimeMs now) const { return until > now; }
};

// One account's cooldown windows in one place.
struct PlaceCooldowns {
  Cooldown move;
  Cooldown message;
  // Keyed by (recipient id, kind); the empty recipient is the whole room.
  std::map<std::pair<std::string, std::string>, Cooldown> reactions;
  bool anyLive(TimeMs now) const;
};

// A seat held by an account. Seats belong to accounts, not connections (see seats.cpp).
struct Occupancy {
  std::string accountId;
  std::string placeId;
  std::string seatId;
  TimeMs since = 0;
  Activity activity;
  PresenceState presence = PresenceState::Here;
  std::optional<Watching> watching;
  std::optional<std::string> zone;

  bool attended = true;
  TimeMs pauseAt = 0;  // unattended: shown as `pause` from then
  TimeMs standAt = 0;  // unattended: the seat is freed then
  bool pausedByService = false;
};

struct ClosedConnection {
  std::string wireId;
  TimeMs closedAt = 0;
};

struct AccountState {
  AccountRecord record;
  std::unordered_set<std::string> blockRelations;             // either direction
  std::vector<ConnectionId> connections;                      // open and authenticated
  std::optional<Occupancy> seat;                              // at most one across all places
  std::unordered_map<std::string, PlaceCooldowns> cooldowns;  // by place id
  std::deque<ClosedConnection> recentlyClosed;                // for departure notices that arrive late

  bool active() const { return record.status == "active"; }
  bool blocks(const std::string& other) const { return !blockRelations.empty() && blockRelations.count(other) != 0; }
};

enum class Phase { AwaitingAuthentication, Open, Closing };
enum class ScopeKind { None, Lobby, Room };

struct TokenBucket {
  double tokens = 0;
  TimeMs refilledAt = 0;
  bool take(TimeMs now, double burst, double perSecond);
};

struct Connection {
  ConnectionId id = 0;
  ConnectionSink* sink = nullptr;
  Phase phase = Phase::AwaitingAuthentication;
  TimeMs openedAt = 0;
  TokenBucket frames;

  std::string wireId;  // the `connectionId` the client knows
  std::string accountId;
  // The account's entry while the connection is open (entries stay put in the map, and an
  // account with an open connection is never pruned): fan-outs need no lookup by id.
  AccountState* account = nullptr;
  TimeMs tokenExpiresAt = 0;
  std::optional<std::multimap<TimeMs, ConnectionId>::iterator> tokenExpiry;  // its entry in tokenExpiries
  std::string clientVersion;

  ScopeKind scope = ScopeKind::None;
  std::string scopePlace;                     // for ScopeKind::Room
  std::optional<std::string> lastHelloPlace;  // what "stand" applies to
  std::optional<std::string> zone;
  std::optional<DepartureKind> departing;
  // The lobby this connection was last sent (shared between watchers), so a coalesced update
  // reaches every watcher whose view is out of date, including one that began watching meanwhile.
  std::shared_ptr<const std::string> lobbySeen;
};

struct PlaceState {
  const Place* place = nullptr;
  bool open = true;
  std::unordered_map<std::string, std::string> seatHolders;  // seat id → account id
  std::vector<ConnectionId> audience;                        // connections scoped here, in arrival order
  std::string lastDoorway;                                   // the unfiltered doorway last sent, to notice changes
  bool doorwayPending = false;                               // left for flushDeferred()
};

// A room event for everyone scoped to a place, filtered per viewer.
struct Fanout {
  const std::string* text = nullptr;     // what viewers get
  const std::string* ownText = nullptr;  // what the subject's own connections get (else text)
  std::string subject;                   // viewers in a block relation with it get nothing
  std::string recipient;                 // ...nor with this one (directed gestures)
  std::optional<ConnectionId> skip;      // already answered
  bool hiddenSeatsToBlocked = false;     // viewers who cannot see the subject get "hidden-seats"
};

struct PresenceHub::State {
  State(const Catalogue& catalogue, AccountDirectory& directory, const Clock& clock, HubConfig config);

  const Catalogue catalogue;  // a copy: places below point into it
  AccountDirectory& directory;
  const Clock& clock;
  HubConfig config;

  std::unordered_map<ConnectionId, Connection> connections;
  std::unordered_map<std::string, AccountState> accounts;  // with connections, a seat or cooldowns
  std::vector<PlaceState> places;                          // catalogue order
  std::vector<ConnectionId> lobbyAudience;
  // Deadlines in the order they fall due, so the timer looks only at what is due.
  std::deque<std::pair<TimeMs, ConnectionId>> awaitingAuthentication;  // in opening order
  std::multimap<TimeMs, ConnectionId> tokenExpiries;                   // open connections
  std::unordered_set<std::string> keptForCooldowns;                    // idle accounts kept until their cooldowns end
  bool stopping = false;  // beginStop(): nothing goes out to rooms or the lobby any more
  bool lobbyDirty = false;
  TimeMs lobbySentAt = 0;
  TimeMs currentDay = 0;                                           // UTC days since the epoch, as of the last tick
  std::map<std::pair<std::string, std::string>, TimeMs> removals;  // (account, place) → refused until

  TimeMs now() const { return clock.nowMs(); }

  // --- hub.cpp: connections, authentication, scopes ---
  void dispatch(Connection& connection, ClientFrame frame);
  void authenticate(Connection& connection, const frame::Authenticate& request);
  void hello(Connection& connection, const frame::Hello& request);
  void watchLobby(Connection& connection);
  void pageExit(Connection& connection, const frame::PageExit& request);
  void pageResume(Connection& connection);
  // A departure may leave the room's doorway for flushDeferred() (see disconnected()).
  void leaveScope(Connection& connection, bool deferDoorway = false);
  void closeConnection(Connection& connection, CloseCode code);
  void forgetConnection(Connection& connection, bool deferDoorway = false);
  void pruneAccount(const std::string& accountId);

  void send(Connection& connection, const Json& frame);
  void sendText(Connection& connection, const std::string& text);
  void sendShared(Connection& connection, const SharedText& text);
  void sendToAccount(AccountState& account, const Json& frame);
  void fanOut(PlaceState& place, const Fanout& event);
  PlaceState* placeState(std::string_view placeId);
  AccountState* accountState(const std::string& accountId);
  Connection* connection(ConnectionId id);

  // --- snapshots.cpp: welcome, doorway, lobby ---
  Json welcome(Connection& viewer, PlaceState& place, bool first);
  std::vector<std::string> hiddenSeats(const AccountState& viewer, const PlaceState& place) const;
  void sendHiddenSeats(Connection& viewer, PlaceState& place);
  void sendDoorway(Connection& viewer, PlaceState& place, const Json* sharedPeople = nullptr);
  void sendDoorwayFrom(Connection& viewer, PlaceState& place, const Json& people, const SharedText& text);
  void refreshDoorway(PlaceState& place, std::optional<ConnectionId> mustReceive = std::nullopt);
  Json doorwayPeople(const PlaceState& place) const;
  std::size_t seatedCount(const PlaceState& place) const { return place.seatHolders.size(); }
  const PlaceState* recommendedPlace() const;
  // The lobby as `viewerAccount` sees it: a place they were removed from reads as full for them.
  Json lobby(const std::string* viewerAccount = nullptr) const;
  // The lobby frame for one watcher: the shared one, unless a removal changes it for them.
  std::shared_ptr<const std::string> lobbyFor(const Connection& viewer, const std::shared_ptr<const std::string>& shared);
  void lobbyChanged();
  void flushLobby(bool force);

  // --- seats.cpp: sitting, moving, standing, attendance ---
  void sit(Connection& connection, const frame::Sit& request);
  void move(Connection& connection, const frame::Move& request);
  void stand(Connection& connection);
  void standUp(AccountState& account, const std::string& reason);
  void updateAttendance(AccountState& account, std::optional<DepartureKind> closedAs = std::nullopt);
  void expireSeats();
  Occupancy* seatIn(AccountState& account, const Connection& connection);
  void broadcastUpdated(AccountState& account);

  // --- room.cpp: what seated people do ---
  void setActivity(Connection& connection, const frame::SetActivity& request);
  void setPresence(Connection& connection, const frame::SetPresence& request);
  void setWatching(Connection& connection, const frame::SetWatching& request);
  void react(Connection& connection, const frame::React& request);
  void roomMessage(Connection& connection, const frame::RoomMessage& request);
  PlaceCooldowns& cooldownsOf(AccountState& account, const std::string& placeId);
  void dropCooldownsTowards(const std::string& personId, const std::string& placeId);

  // --- events.cpp: what happens outside the channel ---
  void stopAccount(AccountState& account, const Json& frame, const std::string& leftReason);

  // --- removals.cpp: a moderator's room removals ---
  bool removedFrom(const std::string& accountId, const std::string& placeId);
  bool removalActive(const std::string& accountId, const std::string& placeId) const;
  bool hasRemoval(const std::string& accountId) const;
  // Drops the removals that have run out; the lobby changes for the people they concerned.
  void expireRemovals();
};

}  // namespace lanternby::presence
