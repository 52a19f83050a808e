// PresenceClient: one presence connection for a window, kept alive across drops, token renewals,
// server hand-offs and page lifecycle. It remembers what the user intends (this room, this seat,
// this activity, this presence, this screen) and restores it on every new connection, turns the
// service's messages into validated events for the screen that owns it, and reports through its
// ConnectivityMonitor whether what the screen shows is live.
//
//   PresenceClient presence(platform, auth);
//   presence.on({.welcome = [&](auto& occupants, auto& you, auto& hidden, auto& cooldowns, double now) {...},
//                .status = [&](const ConnectivityStatus& status) {...}});
//   presence.connect();
//   presence.joinRoom("reading-room");
//   presence.sit("tl3", activity);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_messages.h"
#include "connectivity_monitor.h"
#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/vocabulary/identity.h"
#include "interface/platform/platform.h"
#include "interface/platform/registration.h"
#include "records.h"
#include "server_messages.h"

namespace lanternby::presence {

// Declares a client that keeps one user's presence going over WebSockets that come and go. What
// the user wants is stored on the client, not on a connection, so a new socket can be brought back
// to the same room, seat and activity. Socket callbacks arrive with a connection id, and parsed
// frames pass through handle() and handleMessage() towards the handlers given to on(). Two live
// slots allow a hand-off to overlap: m_socket, and m_handoffFrom for the connection being
// replaced.
inline constexpr int kPreparedRoomLimit = 128;
inline constexpr double kHandoffRetryMs = 1000;
inline constexpr char kWebUpdateReloadEvent[] = "lanternby-web-update-reload";
inline constexpr char kAccountBannedNotice[] = "lanternby-account-banned";
inline constexpr char kAccountDeletedNotice[] = "lanternby-account-deleted";
inline constexpr char kProfileResetRequiredNotice[] = "lanternby-profile-reset-required";
inline constexpr char kUpgradeRequiredNotice[] = "lanternby-upgrade-required";

// A start and an end in service time, as a throttle or a move reports them (either may be 0).
struct TimeWindow {
  double startedAt = 0;
  double until = 0;
  bool operator==(const TimeWindow&) const = default;
};

// The current screen's event handlers; an empty one is simply not called.
struct PresenceHandlers {
  std::function<void(const std::vector<Occupant>& occupants, const std::string& ownId,
                     const std::vector<std::string>& hiddenSeats, const Cooldowns& cooldowns, double serverTime)>
      welcome;
  std::function<void(const std::vector<std::string>& seatIds)> hiddenSeats;
  std::function<void(const Occupant&)> sat;
  std::function<void(const Occupant&)> updated;
  std::function<void(const Occupant&)> youSat;
  std::function<void(const std::string& personId, const std::string& seatId)> moved;
  // Kept apart from moved: it names no person, since the mover is this user, and it adds the
  // cooldown window that moved lacks.
  std::function<void(const std::string& seatId, TimeWindow cooldown)> youMoved;
  std::function<void(double until)> moveThrottled;
  std::function<void(const std::string& seatId)> seatTaken;
  std::function<void(const std::string& personId, const std::optional<std::string>& reason)> left;
  std::function<void(const std::string& personId, const Activity&)> activity;
  std::function<void(const std::string& personId, PresenceState)> presence;
  std::function<void(const std::string& personId, const std::optional<Watching>&)> watching;
  std::function<void(const std::vector<DoorwayPerson>&)> doorway;
  std::function<void(const incoming::Reacted&)> reacted;
  std::function<void(const std::optional<std::string>& to, const std::string& kind, TimeWindow cooldown)>
      reactThrottled;
  std::function<void(const incoming::RoomMessage&)> roomMessage;
  std::function<void(TimeWindow cooldown)> roomMessageThrottled;
  std::function<void(const std::string& reason)> roomMessageRejected;
  std::function<void(const incoming::ServerError&)> serverError;
  std::function<void(const std::vector<LobbyRoom>&)> lobby;
  std::function<void()> conversationsChanged;
  std::function<void(bool authenticated)> connection;
  std::function<void(const ConnectivityStatus&)> status;
  std::function<void(const incoming::AccountBanned&)> accountBanned;
  std::function<void()> accountDeleted;
};

class PresenceClient {
 public:
  // The address is fixed now (the presence endpoint rule); the identity is loaded from storage.
  PresenceClient(Platform& platform, AuthSessionManager& auth);
  ~PresenceClient();
  // Declaring the copy operations also suppresses the implicit moves, so the object stays at one
  // address, which callbacks capturing this depend on.
  PresenceClient(const PresenceClient&) = delete;
  PresenceClient& operator=(const PresenceClient&) = delete;

  // --- lifecycle and scope ---
  void on(PresenceHandlers handlers);
  void connect();
  void close();
  void prepareRoom(const std::string& placeId);
  void joinRoom(const std::string& placeId);
  void watchLobby();
  void retry();

  // --- the user's intents ---
  void sit(const std::string& seatId, const Activity& activity);
  void move(const std::string& seatId);
  bool react(const std::optional<std::string>& to, const std::string& kind);
  bool roomMessage(const std::string& text);
  void setActivity(const Activity& activity);
  void setPresence(PresenceState state);
  void setWatching(const std::optional<Watching>& watching);
  void stand();

  // --- queries ---
  double serverNow() const;
  bool canBan() const;
  bool canModerate() const;
  std::string accountId() const;
  const LocalIdentity& identity() const { return m_identity; }
  const ConnectivityStatus& status() const { return m_connectivity.status(); }
  const std::string& address() const { return m_address; }

  // --- inspection for tests ---
  struct Intent {
    std::optional<std::string> roomId;
    bool watchingLobby = false;
    std::optional<std::string> pendingStandRoom;
    std::optional<std::string> lastSitSeat;
    std::optional<std::string> pendingSitSeat;
    std::optional<std::string> pendingMove;
    PresenceState currentPresence = PresenceState::Here;
    bool watchingIntentSet = false;
    int attempt = 0;
    bool closed = false;
    bool accountActive = false;
    std::optional<std::string> connectionId;
    std::optional<std::string> preparedRoomId;
    std::size_t preparedRoomEvents = 0;
    bool preparedRoomOverflowed = false;
  };
  Intent intentForTesting() const;

 private:
  struct SeatIntent {
    std::string seatId;
    Activity activity;
  };
  // The token and version sit beside the socket they belong to, not on the client, because two
  // connections overlapping in a hand-off may differ in both.
  struct Connection {
    std::uint64_t id = 0;
    std::unique_ptr<WebSocketConnection> socket;
    std::string accessToken;
    std::string clientVersion;
    bool isOpen() const { return socket && socket->state() == SocketState::Open; }
    bool isOpenOrOpening() const {
      return socket && (socket->state() == SocketState::Open || socket->state() == SocketState::Connecting);
    }
  };

  // Connections.
  void open(std::optional<std::uint64_t> handoffFromId = std::nullopt);
  void openWithSession(std::optional<std::uint64_t> handoffFromId, std::string accessToken);
  void createSocket(std::optional<std::uint64_t> handoffFromId, std::string accessToken, std::string clientVersion);
  void openFailed(std::optional<std::uint64_t> handoffFromId);
  bool stillWorthOpening(std::optional<std::uint64_t> handoffFromId) const;
  void socketOpened(std::uint64_t id);
  void socketMessage(std::uint64_t id, std::string_view text);
  void socketError(std::uint64_t id);
  void socketClosed(std::uint64_t id);
  // Tells a late callback from a live one. Once connection 2 has replaced connection 1, an event
  // carrying 1 gives false, and so does an event that arrives when there is no socket.
  bool isCurrent(std::uint64_t id) const { return m_socket && m_socket->id == id; }
  // Either sign is enough: an old connection still held, or the opening flag. Both must be cleared
  // before the hand-off counts as over.
  bool handoffUnderWay() const { return m_handoffFrom != nullptr || m_handoffOpening; }
  void retryHandoffLater(std::uint64_t fromId);
  void completeHandoff();
  void scheduleReconnect();
  // Takes ownership, so the caller's pointer is empty afterwards. Destruction has to wait for a
  // later task because the socket's own callback may still be running when it is retired.
  void retire(std::unique_ptr<Connection> connection, bool closeIt);
  bool send(const std::string& frame);

  // Messages.
  void handle(const ServerFrame& frame);
  void handleMessage(const std::string& type, const ServerMessage& message);
  void authenticated(const incoming::Authenticated& message);
  void accountChanged(const incoming::AccountChanged& message);
  void resumeScope();
  void replayRoomIntent();
  void snapshot(const incoming::Snapshot& snapshot, const std::string& ownId);
  void lobby(const incoming::Lobby& message);
  void stopForGood();

  // Prepared room and room events.
  void roomEvent(std::function<void()> dispatch, bool isWelcome = false);
  void clearPreparedRoom();
  void invalidatePreparedRoom();
  void clearRoomIntent();

  // Identity and page.
  void applyAccount(const Account& account);
  void subscribeQuit();
  void attachPageLifecycle();
  void pageHidden();
  void pageShown();
  void dispatchNotice(const char* name, const Json& detail);
  void sendHello(const std::string& roomId);

  // Both are held by reference, so the platform and the session manager must outlive this client.
  Platform& m_platform;
  AuthSessionManager& m_auth;
  std::string m_address;
  LocalIdentity m_identity;
  PresenceHandlers m_handlers;

  std::unique_ptr<Connection> m_socket;
  std::unique_ptr<Connection> m_handoffFrom;
  std::vector<std::unique_ptr<Connection>> m_retired;  // destroyed on a later task, never in a callback
  // Starts at 1, so the default id 0 of a Connection matches no numbered connection.
  std::uint64_t m_nextConnectionId = 1;
  bool m_handoffOpening = false;

  int m_attempt = 0;
  std::optional<std::string> m_roomId;
  bool m_watchingLobby = false;
  bool m_closed = false;
  Registration m_reconnectTimer;
  Registration m_handoffRetryTimer;
  Registration m_handoffTimer;
  std::optional<std::string> m_pendingStandRoom;
  Registration m_unlistenQuit;
  std::optional<SeatIntent> m_lastSit;
  std::optional<SeatIntent> m_pendingSit;
  std::optional<std::string> m_pendingMove;
  PresenceState m_currentPresence = PresenceState::Here;
  std::optional<Watching> m_desiredWatching;
  // An empty m_desiredWatching cannot by itself tell a user who has not chosen from one who chose
  // to show nothing; this flag keeps the two apart.
  bool m_watchingIntentSet = false;
  bool m_replayMoveAfterSit = false;
  std::optional<std::string> m_youId;
  bool m_forceAuthentication = false;
  bool m_accountActive = false;
  std::optional<std::string> m_connectionId;
  bool m_plannedWebHandoff = false;
  bool m_webLifecycleMounted = false;
  Registrations m_pageListeners;
  double m_serverClockOffset = 0;
  std::optional<std::string> m_preparedRoomId;
  std::vector<std::function<void()>> m_preparedRoomEvents;
  bool m_preparedRoomOverflowed = false;
  bool m_preparedRoomRejected = false;
  Registration m_offAccount;
  Registration m_retiredCleanup;
  ConnectivityMonitor m_connectivity;
  // C++ destroys members in reverse order of declaration, so this one goes first, before the
  // registrations and connections above. Whatever is bound to its lifetime ends before those are
  // taken apart, and moving it up would change that.
  Liveness m_liveness;
};

}  // namespace lanternby::presence
