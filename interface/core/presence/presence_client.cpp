/*
 * Keeps a presence connection going for the user and replays the user's wishes when it is
 * replaced. Room, seat, move and watched video are stored first and sent if the socket is open, so
 * what was missed can follow after the next authentication. open() passes through session, version
 * and socket, partly asynchronously, and checks on the way that the connection is still wanted.
 * Handlers may close or destroy the client, hence the liveness tokens. A hand-off opens a second
 * socket beside the first and retires the old one once the new one has its scope.
 */
#include "presence_client.h"

#include "departure_notice.h"
#include "common/native_events.h"
#include "interface/core/host/host.h"
#include "interface/core/vocabulary/local_time.h"
#include "common/text.h"
#include "presence_endpoint.h"
#include "reconnect_delay.h"

namespace lanternby::presence {

using namespace incoming;

namespace {

template <class Handler, class... Args>
void call(const Handler& handler, Args&&... args) {
  if (handler) {
    Handler copy = handler;  // the handler may replace the handlers it belongs to
    copy(std::forward<Args>(args)...);
  }
}

Json optionalTextJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and lifecycle

PresenceClient::PresenceClient(Platform& platform, AuthSessionManager& auth)
    : m_platform(platform),
      m_auth(auth),
      m_address(presenceAddress(auth.settings(), platform.page.location())),
      m_identity(loadIdentity(platform.storage, platform.random)),
      m_connectivity(platform.scheduler,
                     ConnectivityMonitor::Options{
                         .hasScopeIntent = [this] { return m_roomId.has_value() || m_watchingLobby; },
                         .isOffline = [this] { return !m_platform.page.isOnline(); },
                         .attempt = [this] { return m_attempt; },
                         .onTimeout =
                             [this] {
                               // With a socket present, closing it is enough, since its close
                               // event leads to the reconnect. Without one no such event would
                               // come, so the reconnect is scheduled here.
                               if (m_socket && m_socket->isOpenOrOpening())
                                 m_socket->socket->close();
                               else
                                 scheduleReconnect();
                             },
                     }) {
  m_offAccount = m_auth.onAccount([this](const Account& account) { applyAccount(account); });
  // The host announces its quitting with an event; a browser page has to go by the page's own hide
  // and show events.
  if (isInHost(m_platform))
    subscribeQuit();
  else
    attachPageLifecycle();
}

PresenceClient::~PresenceClient() { close(); }

void PresenceClient::on(PresenceHandlers handlers) {
  m_handlers = std::move(handlers);
  // The monitor calls the status handler at once with the current status, so it runs before on()
  // returns.
  m_connectivity.setHandler(m_handlers.status);
}

void PresenceClient::connect() {
  m_closed = false;
  open();
}

void PresenceClient::close() {
  m_closed = true;
  m_reconnectTimer.reset();
  m_handoffRetryTimer.reset();
  m_handoffTimer.reset();
  m_connectivity.destroy();
  clearPreparedRoom();
  m_unlistenQuit.reset();
  m_pageListeners.clear();
  m_webLifecycleMounted = false;
  m_offAccount.reset();
  // The handlers are emptied before the sockets are closed, so a close event that still arrives
  // finds nobody to call, and a retired connection no longer matches the current one.
  m_handlers = {};
  if (m_handoffFrom) retire(std::move(m_handoffFrom), true);
  if (m_socket) retire(std::move(m_socket), true);
}

// Ends opening and reconnecting but, unlike close(), keeps the handlers and page listeners,
// because the notice that explains the stop is still to be delivered. The socket is left as it is;
// with m_closed set, its further messages are ignored.
void PresenceClient::stopForGood() {
  m_closed = true;
  m_reconnectTimer.reset();
  m_handoffRetryTimer.reset();
  m_handoffTimer.reset();
  clearPreparedRoom();
}

// ---------------------------------------------------------------------------------------------
// Opening a connection

void PresenceClient::open(std::optional<std::uint64_t> handoffFromId) {
  if (m_closed) return;
  // A plain open leaves a live or opening socket alone. A hand-off has to pass, since it needs a
  // second socket beside the open one.
  if (!handoffFromId && m_socket && m_socket->isOpenOrOpening()) return;
  // Marks the hand-off as begun through the asynchronous steps. Each later way out in a living
  // client clears it again, otherwise further hand-offs would be held off.
  if (handoffFromId) m_handoffOpening = true;
  bool force = m_forceAuthentication;
  m_auth.session(force, [this, alive = m_liveness.token(), handoffFromId](Result<AuthSession> session) {
    if (!alive.isAlive()) return;
    if (!session) return openFailed(handoffFromId);
    // Cleared on success alone, so an open that failed to get a session forces authentication
    // again next time.
    m_forceAuthentication = false;
    openWithSession(handoffFromId, session->accessToken);
  });
}

// Asked again after each wait, because things may have changed meanwhile. A plain open is
// pointless once a usable socket exists; a hand-off is pointless once the connection it started
// from is no longer current and open.
bool PresenceClient::stillWorthOpening(std::optional<std::uint64_t> handoffFromId) const {
  if (m_closed) return false;
  if (!handoffFromId) return !(m_socket && m_socket->isOpenOrOpening());
  return isCurrent(*handoffFromId) && m_socket->isOpen();
}

void PresenceClient::openWithSession(std::optional<std::uint64_t> handoffFromId, std::string accessToken) {
  if (!stillWorthOpening(handoffFromId)) {
    if (handoffFromId) m_handoffOpening = false;
    return;
  }
  // In a browser the version comes from the settings and the socket is created directly. The host
  // answers through a callback, so that path needs the liveness and worth checks a second time.
  if (!isInHost(m_platform)) {
    std::string version(text::trim(m_auth.settings().clientVersion));
    return createSocket(handoffFromId, std::move(accessToken), version.empty() ? kFallbackAppVersion : version);
  }
  appVersion(m_platform, [this, alive = m_liveness.token(), handoffFromId,
                          accessToken = std::move(accessToken)](std::string version) mutable {
    if (!alive.isAlive()) return;
    if (!stillWorthOpening(handoffFromId)) {
      if (handoffFromId) m_handoffOpening = false;
      return;
    }
    createSocket(handoffFromId, std::move(accessToken), std::move(version));
  });
}

void PresenceClient::createSocket(std::optional<std::uint64_t> handoffFromId, std::string accessToken,
                                  std::string clientVersion) {
  auto connection = std::make_unique<Connection>();
  connection->id = m_nextConnectionId++;
  connection->accessToken = std::move(accessToken);
  connection->clientVersion = std::move(clientVersion);
  // The callbacks carry the id and not the connection, so an event can be matched against the
  // current, handed-off or retired connection, whichever it has become by then.
  std::uint64_t id = connection->id;
  // Callbacks never run after the socket object is gone, and the client owns every socket.
  WebSocketCallbacks callbacks{
      .onOpen = [this, id] { socketOpened(id); },
      .onMessage = [this, id](std::string_view text) { socketMessage(id, text); },
      .onError = [this, id] { socketError(id); },
      .onClose = [this, id](int, std::string_view) { socketClosed(id); },
  };
  auto socket = m_platform.sockets.open(m_address, std::move(callbacks));
  if (handoffFromId) m_handoffOpening = false;
  // m_socket has not been touched yet, so a failed hand-off leaves the old connection in place.
  if (!socket) return openFailed(handoffFromId);
  connection->socket = std::move(socket.value());

  // The old connection steps aside but stays open: should the new one fail before it takes over,
  // socketClosed() puts the old one back.
  if (handoffFromId) {
    m_handoffFrom = std::move(m_socket);
  } else if (m_socket) {
    retire(std::move(m_socket), false);  // a connection still closing: it no longer matters
  }
  m_socket = std::move(connection);
}

void PresenceClient::openFailed(std::optional<std::uint64_t> handoffFromId) {
  if (handoffFromId) m_handoffOpening = false;
  if (m_closed) return;
  // The old connection still serves, so the failed hand-off is retried quietly, and neither the
  // handlers nor the monitor hear of a drop.
  if (handoffFromId && isCurrent(*handoffFromId) && m_socket->isOpen()) return retryHandoffLater(*handoffFromId);
  call(m_handlers.connection, false);
  m_connectivity.reconnect(m_attempt);
  scheduleReconnect();
}

void PresenceClient::socketOpened(std::uint64_t id) {
  if (isCurrent(id) && !m_closed) {
    // Room and seat are not sent here; they wait for the authenticated message, which leads to
    // resumeScope().
    send(outgoing::authenticate(m_socket->accessToken, m_socket->clientVersion));
    return;
  }
  // A socket that opened too late to matter.
  if (isCurrent(id)) return m_socket->socket->close();
  for (auto& retired : m_retired)
    if (retired->id == id && retired->socket) retired->socket->close();
}

void PresenceClient::socketMessage(std::uint64_t id, std::string_view text) {
  if (!isCurrent(id) || m_closed) return;
  handle(readServerFrame(text, [this](std::string_view address) { return m_auth.avatarAddress(address); }));
}

// Just closes the socket. Cleanup and reconnection are left to the close event, so an error
// followed by a close is handled once.
void PresenceClient::socketError(std::uint64_t id) {
  if (isCurrent(id)) return m_socket->socket->close();
  if (m_handoffFrom && m_handoffFrom->id == id) m_handoffFrom->socket->close();
}

void PresenceClient::socketClosed(std::uint64_t id) {
  if (m_handoffFrom && m_handoffFrom->id == id) {
    // The old connection of a hand-off went away first: the new one carries on alone.
    retire(std::move(m_handoffFrom), false);
    return;
  }
  if (!isCurrent(id)) return;
  if (m_handoffFrom && m_handoffFrom->isOpen()) {
    // The new connection failed before taking over: the old one is current again.
    retire(std::move(m_socket), false);
    m_socket = std::move(m_handoffFrom);
    retryHandoffLater(m_socket->id);
    return;
  }
  retire(std::move(m_socket), false);
  // An old connection that is not open cannot take over, so it goes as well and the client starts
  // afresh.
  if (m_handoffFrom) retire(std::move(m_handoffFrom), true);
  // Events held for a prepared room came over the lost connection. Marking them as incomplete
  // makes joinRoom() ask for the room again unless a new welcome arrives first.
  invalidatePreparedRoom();
  call(m_handlers.connection, false);
  // A client stopped for good, or closed by the handler just called, must not reconnect.
  if (m_closed) return;
  m_connectivity.reconnect(m_attempt);
  scheduleReconnect();
}

// Parks a connection instead of destroying it, because the caller may be running inside a callback
// of that very socket. A zero-delay timer empties the list later, and one timer serves all
// connections parked before it fires.
void PresenceClient::retire(std::unique_ptr<Connection> connection, bool closeIt) {
  if (!connection) return;
  if (closeIt && connection->isOpenOrOpening()) connection->socket->close();
  m_retired.push_back(std::move(connection));
  if (m_retiredCleanup.active()) return;
  m_retiredCleanup = m_platform.scheduler.after(0, [this] {
    m_retiredCleanup.release();
    m_retired.clear();
  });
}

// Returns whether the frame was handed to the socket. Callers that stored an intent can ignore a
// false, as the intent is replayed later; react() and roomMessage() store nothing and pass the
// result on. A failed send closes the socket, which starts the reconnect.
bool PresenceClient::send(const std::string& frame) {
  if (!m_socket || !m_socket->isOpen()) return false;
  if (m_socket->socket->send(frame)) return true;
  m_socket->socket->close();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Reconnection and hand-off

void PresenceClient::scheduleReconnect() {
  // One timer at a time, so several failures in a row neither stack reconnects nor raise the
  // attempt more than once per wait.
  if (m_closed || m_reconnectTimer.active()) return;
  // Uses the count before it is raised: the first reconnect after a success is computed from
  // attempt 0, the next from 1.
  double delay = reconnectDelay(m_attempt, m_platform.random.next01());
  ++m_attempt;
  m_reconnectTimer = m_platform.scheduler.after(delay, [this] {
    m_reconnectTimer.release();
    open();
  });
}

void PresenceClient::retryHandoffLater(std::uint64_t fromId) {
  m_handoffRetryTimer = m_platform.scheduler.after(kHandoffRetryMs, [this, fromId] {
    m_handoffRetryTimer.release();
    // While this waited, the old connection may have dropped or another hand-off may have begun;
    // either makes this one pointless.
    if (m_closed || !isCurrent(fromId) || !m_socket->isOpen() || handoffUnderWay()) return;
    open(fromId);
  });
}

// Called once the new connection has its welcome or lobby list, or has no scope to wait for.
// Closing the old one earlier would leave nothing to fall back on.
void PresenceClient::completeHandoff() {
  if (m_handoffFrom) retire(std::move(m_handoffFrom), true);
}

// ---------------------------------------------------------------------------------------------
// Messages

void PresenceClient::handle(const ServerFrame& frame) {
  if (frame.kind == FrameKind::Ignored) return;
  if (frame.kind == FrameKind::Invalid) {
    if (frame.type == "room-state" && !m_youId) return;  // not used before a welcome anyway
    // A broken lobby list matters to a client that shows the lobby, not to one in a room or on its
    // way into one.
    if (frame.type == "lobby" && (m_preparedRoomId || !m_watchingLobby || m_roomId)) return;
    // Other unreadable frames are dropped without touching the status, as they are not treated as
    // part of what the screen shows.
    if (isRoomEventType(frame.type) || frame.type == "lobby") m_connectivity.reject(m_attempt);
    return;
  }
  handleMessage(frame.type, *frame.message);
}

// Updates the client's own state at once but passes room events to the handlers through
// roomEvent(), which may hold them for a prepared room. The lambdas therefore copy what they need,
// since the message may be gone by the time they run.
void PresenceClient::handleMessage(const std::string& type, const ServerMessage& message) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Authenticated>) {
          authenticated(m);
        } else if constexpr (std::is_same_v<T, AccountChanged>) {
          accountChanged(m);
        } else if constexpr (std::is_same_v<T, AuthRequired>) {
          // The close leads to a reconnect, and the flag makes that open() request its session
          // with force.
          m_forceAuthentication = true;
          if (m_socket && m_socket->isOpenOrOpening()) m_socket->socket->close();
        } else if constexpr (std::is_same_v<T, Snapshot>) {
          // A welcome names the user's own id. A room state does not, so it relies on the id from
          // an earlier welcome and is dropped without one.
          if (!m.roomState) return snapshot(m, *m.you);
          if (m_youId) snapshot(m, *m_youId);
        } else if constexpr (std::is_same_v<T, HiddenSeats>) {
          roomEvent([this, m] { call(m_handlers.hiddenSeats, m.seatIds); });
        } else if constexpr (std::is_same_v<T, Sat>) {
          roomEvent([this, m] { call(m_handlers.sat, m.occupant); });
        } else if constexpr (std::is_same_v<T, Updated>) {
          roomEvent([this, m] { call(m_handlers.updated, m.occupant); });
        } else if constexpr (std::is_same_v<T, YouSat>) {
          // Read first, because the lines below clear the flag and may clear the pending move.
          std::optional<std::string> moveToReplay = m_replayMoveAfterSit ? m_pendingMove : std::nullopt;
          // The seat as confirmed replaces the request and is what a later reconnect asks for
          // again.
          m_lastSit = SeatIntent{m.occupant.seatId, m.occupant.activity};
          m_currentPresence = m.occupant.presence;
          m_pendingSit.reset();
          m_replayMoveAfterSit = false;
          if (m_pendingMove == m.occupant.seatId) m_pendingMove.reset();
          auto alive = m_liveness.token();
          roomEvent([this, m] { call(m_handlers.youSat, m.occupant); });
          if (!alive.isAlive()) return;
          // After a reconnect with seat tl3 and a pending move to w2, the confirmed sit in tl3
          // sends the move to w2 again. Had the user been seated in w2, nothing would be left to
          // send.
          if (moveToReplay && *moveToReplay != m.occupant.seatId) send(outgoing::move(*moveToReplay));
        } else if constexpr (std::is_same_v<T, Moved>) {
          roomEvent([this, m] { call(m_handlers.moved, m.id, m.seatId); });
        } else if constexpr (std::is_same_v<T, YouMoved>) {
          if (m_lastSit) m_lastSit->seatId = m.seatId;
          m_pendingMove.reset();
          // When no start time came with the message, the cooldown is taken to start now by the
          // local clock.
          TimeWindow cooldown{m.cooldownStartedAt.value_or(m_platform.clock.nowMs()), m.nextMoveAt};
          roomEvent([this, seatId = m.seatId, cooldown] { call(m_handlers.youMoved, seatId, cooldown); });
        } else if constexpr (std::is_same_v<T, MoveThrottled>) {
          m_pendingMove.reset();
          roomEvent([this, until = m.until] { call(m_handlers.moveThrottled, until); });
        } else if constexpr (std::is_same_v<T, SeatTaken>) {
          // Drops the request for this seat alone; a newer one for another seat stands.
          if (m_pendingSit && m_pendingSit->seatId == m.seatId) m_pendingSit.reset();
          if (m_pendingMove == m.seatId) m_pendingMove.reset();
          roomEvent([this, seatId = m.seatId] { call(m_handlers.seatTaken, seatId); });
        } else if constexpr (std::is_same_v<T, Left>) {
          roomEvent([this, m] { call(m_handlers.left, m.id, m.reason); });
        } else if constexpr (std::is_same_v<T, ActivityChanged>) {
          roomEvent([this, m] { call(m_handlers.activity, m.id, m.activity); });
        } else if constexpr (std::is_same_v<T, PresenceChanged>) {
          if (m_youId && m.id == *m_youId) m_currentPresence = m.state;
          roomEvent([this, m] { call(m_handlers.presence, m.id, m.state); });
        } else if constexpr (std::is_same_v<T, WatchingChanged>) {
          roomEvent([this, m] { call(m_handlers.watching, m.id, m.watching); });
        } else if constexpr (std::is_same_v<T, Doorway>) {
          roomEvent([this, m] { call(m_handlers.doorway, m.people); });
        } else if constexpr (std::is_same_v<T, Reacted>) {
          roomEvent([this, m] { call(m_handlers.reacted, m); });
        } else if constexpr (std::is_same_v<T, ReactThrottled>) {
          roomEvent([this, m] { call(m_handlers.reactThrottled, m.to, m.kind, TimeWindow{m.startedAt, m.until}); });
        } else if constexpr (std::is_same_v<T, RoomMessage>) {
          roomEvent([this, m] { call(m_handlers.roomMessage, m); });
        } else if constexpr (std::is_same_v<T, RoomMessageThrottled>) {
          roomEvent([this, m] { call(m_handlers.roomMessageThrottled, TimeWindow{m.startedAt, m.until}); });
        } else if constexpr (std::is_same_v<T, RoomMessageRejected>) {
          roomEvent([this, reason = m.reason] { call(m_handlers.roomMessageRejected, reason); });
        } else if constexpr (std::is_same_v<T, ConversationsChanged>) {
          // Not tied to a room, so it bypasses the queue of a prepared one.
          call(m_handlers.conversationsChanged);
        } else if constexpr (std::is_same_v<T, Lobby>) {
          lobby(m);
        } else if constexpr (std::is_same_v<T, RoomRemoved>) {
          // Without the intent, a reconnect will not ask for the removed room. The handlers hear
          // of it as a server error with the reason "room-removed".
          clearRoomIntent();
          ServerError error{"room-removed", m.roomId, std::nullopt};
          roomEvent([this, error] { call(m_handlers.serverError, error); });
        } else if constexpr (std::is_same_v<T, ServerError>) {
          bool notLetIn = m.reason == "room-full" || m.reason == "room-closed";
          // A refusal without a room id is taken to concern the present room. One that names
          // another room leaves the intent alone.
          if (notLetIn && (!m.roomId || m.roomId == m_roomId)) {
            clearRoomIntent();
            // The error itself is held back until joinRoom(), which needs this flag so as not to
            // make the refused room the intent again.
            if (m_preparedRoomId) m_preparedRoomRejected = true;
          }
          roomEvent([this, m] { call(m_handlers.serverError, m); });
        } else if constexpr (std::is_same_v<T, Stood>) {
          // An answer for a different room leaves the owed stand in place, to be sent again after
          // the next authentication.
          if (m_pendingStandRoom == m.roomId) m_pendingStandRoom.reset();
        } else if constexpr (std::is_same_v<T, ServerHandoff>) {
          // The id is captured now, so the timer does nothing if this connection has been replaced
          // by the time it fires.
          std::uint64_t fromId = m_socket->id;
          m_handoffTimer = m_platform.scheduler.after(m.retryAfterMs, [this, fromId] {
            m_handoffTimer.release();
            if (m_closed || !isCurrent(fromId) || handoffUnderWay()) return;
            open(fromId);
          });
        } else if constexpr (std::is_same_v<T, AccountBanned>) {
          // Stopping comes first, so that forgetting the session cannot set off a new connection.
          stopForGood();
          m_auth.forget();
          call(m_handlers.accountBanned, m);
          dispatchNotice(kAccountBannedNotice, Json{{"until", optionalTextJson(m.until)},
                                                    {"reference", optionalTextJson(m.reference)},
                                                    {"discord", optionalTextJson(m.discord)}});
        } else if constexpr (std::is_same_v<T, AccountDeleted>) {
          stopForGood();
          m_auth.forget();
          call(m_handlers.accountDeleted);
          dispatchNotice(kAccountDeletedNotice, nullptr);
        } else if constexpr (std::is_same_v<T, ProfileResetRequired>) {
          stopForGood();
          // Updating the account may run listeners that destroy the client, so the notice is sent
          // only if it is still alive.
          auto alive = m_liveness.token();
          if (m.account) m_auth.updateAccount(*m.account);
          if (alive.isAlive()) dispatchNotice(kProfileResetRequiredNotice, nullptr);
        } else if constexpr (std::is_same_v<T, UpgradeRequired>) {
          stopForGood();
          dispatchNotice(kUpgradeRequiredNotice, Json{{"minimumVersion", optionalTextJson(m.minimumVersion)}});
        }
      },
      message);
}

void PresenceClient::authenticated(const Authenticated& message) {
  // A success ends the growing delays: the next drop counts from 0 again.
  m_attempt = 0;
  m_connectionId = message.connectionId;
  auto alive = m_liveness.token();
  call(m_handlers.connection, true);
  // The handler may have closed or destroyed the client.
  if (!alive.isAlive() || m_closed) return;
  if (message.account) {
    m_accountActive = message.account->isActive();
    m_auth.updateAccount(*message.account);
    if (!alive.isAlive() || m_closed) return;
  }
  if (!m_accountActive) return;  // nothing more until an "account" message activates it
  // A stand the server has not confirmed is settled before the scope resumes. The stand frame
  // names no room, so a hello for the room in question goes first.
  if (m_pendingStandRoom) {
    sendHello(*m_pendingStandRoom);
    send(outgoing::stand());
  }
  resumeScope();
}

void PresenceClient::accountChanged(const AccountChanged& message) {
  // Kept from before the update, because an account that was already active has its scope running
  // and must not replay it.
  bool wasActive = m_accountActive;
  m_accountActive = message.account.isActive();
  auto alive = m_liveness.token();
  m_auth.updateAccount(message.account);
  if (!alive.isAlive() || m_closed || wasActive || !m_accountActive) return;
  // Just activated: settle an owed stand as authentication would have, then resume the scope.
  if (m_pendingStandRoom) {
    sendHello(*m_pendingStandRoom);
    send(outgoing::stand());
  }
  resumeScope();
}

// A room takes precedence over the lobby. With neither, no welcome or lobby list will come to end
// a hand-off, so it ends here.
void PresenceClient::resumeScope() {
  if (m_roomId)
    replayRoomIntent();
  else if (m_watchingLobby)
    send(outgoing::watchLobby());
  else
    completeHandoff();
  m_connectivity.authenticated(m_attempt);
}

void PresenceClient::replayRoomIntent() {
  if (!m_roomId) return;
  sendHello(*m_roomId);
  // A request not yet answered outranks the last confirmed seat.
  const std::optional<SeatIntent>& seat = m_pendingSit ? m_pendingSit : m_lastSit;
  // A move needs a seat to move from, so the old seat is asked for first and the move waits for
  // its confirmation.
  m_replayMoveAfterSit = m_pendingMove.has_value() && m_lastSit.has_value();
  if (!seat) return;
  send(outgoing::sit(seat->seatId, seat->activity, m_currentPresence));
  // Sent along with a seat, and even when empty: the flag tells a screen that was closed from one
  // that was never set.
  if (m_watchingIntentSet) send(outgoing::watching(m_desiredWatching));
}

void PresenceClient::snapshot(const Snapshot& message, const std::string& ownId) {
  m_youId = ownId;
  // Server time 1000500 against a local 1000000 gives 500, which serverNow() adds to the local
  // clock. A server that is behind gives a negative offset.
  m_serverClockOffset = message.serverTime - m_platform.clock.nowMs();
  for (const Occupant& occupant : message.occupants)
    if (occupant.id == ownId) m_currentPresence = occupant.presence;
  // Confirmed even if the welcome is held back for a prepared room, because the awaited data has
  // arrived and the time limit must stop.
  m_connectivity.confirm(m_attempt);
  auto alive = m_liveness.token();
  roomEvent(
      [this, message, ownId] {
        call(m_handlers.welcome, message.occupants, ownId, message.hiddenSeats, message.cooldowns, message.serverTime);
      },
      /*isWelcome=*/true);
  // A welcome completes a hand-off; a room state does not.
  if (alive.isAlive() && !message.roomState) completeHandoff();
}

void PresenceClient::lobby(const Lobby& message) {
  if (m_preparedRoomId) return;  // the crossing into a room is under way
  if (m_watchingLobby && !m_roomId) m_connectivity.confirm(m_attempt);
  auto alive = m_liveness.token();
  call(m_handlers.lobby, message.rooms);
  if (alive.isAlive() && !m_roomId) completeHandoff();
}

// ---------------------------------------------------------------------------------------------
// Prepared room and room events

void PresenceClient::roomEvent(std::function<void()> dispatch, bool isWelcome) {
  if (!m_preparedRoomId) return dispatch();
  // A welcome describes the whole room, so it replaces what was held before it and makes an
  // overflowed queue usable again.
  if (isWelcome) {
    m_preparedRoomEvents.clear();
    m_preparedRoomOverflowed = false;
  }
  if (m_preparedRoomOverflowed) return;
  // A queue with a gap would show a wrong room, so a full one is emptied and later events are
  // dropped until a welcome comes or joinRoom() asks again.
  if (m_preparedRoomEvents.size() >= static_cast<std::size_t>(kPreparedRoomLimit)) {
    m_preparedRoomEvents.clear();
    m_preparedRoomOverflowed = true;
    return;
  }
  m_preparedRoomEvents.push_back(std::move(dispatch));
}

void PresenceClient::clearPreparedRoom() {
  m_preparedRoomId.reset();
  m_preparedRoomEvents.clear();
  m_preparedRoomOverflowed = false;
  m_preparedRoomRejected = false;
}

void PresenceClient::invalidatePreparedRoom() {
  if (!m_preparedRoomId) return;
  m_preparedRoomEvents.clear();
  m_preparedRoomOverflowed = true;  // what was gathered can no longer be trusted
}

// Leaves the watched video and presence alone; stand() and watchLobby() reset those themselves.
void PresenceClient::clearRoomIntent() {
  m_roomId.reset();
  m_lastSit.reset();
  m_pendingSit.reset();
  m_pendingMove.reset();
  m_replayMoveAfterSit = false;
}

// Enters the room on the connection before its screen is ready: the hello goes out now, and the
// answers are held until joinRoom(). Preparing the same room twice keeps what was gathered.
void PresenceClient::prepareRoom(const std::string& placeId) {
  if (m_preparedRoomId == placeId) return;
  clearPreparedRoom();
  m_preparedRoomId = placeId;
  m_roomId = placeId;
  m_watchingLobby = false;
  m_connectivity.beginScope(m_attempt);
  sendHello(placeId);
}

void PresenceClient::joinRoom(const std::string& placeId) {
  if (m_preparedRoomId == placeId) {
    // Taken out before clearPreparedRoom() empties the queue. With the prepared id gone, events
    // that arrive while these run go straight to the handlers.
    auto held = std::move(m_preparedRoomEvents);
    bool overflowed = m_preparedRoomOverflowed;
    bool rejected = m_preparedRoomRejected;
    clearPreparedRoom();
    if (rejected)
      m_roomId.reset();
    else
      m_roomId = placeId;
    m_watchingLobby = false;
    // Held events were lost, so a new hello asks for the room's full state instead of replaying a
    // partial one.
    if (overflowed && !rejected) return sendHello(placeId);
    auto alive = m_liveness.token();
    for (auto& dispatch : held) {
      dispatch();
      // A handler may have destroyed the client. The queue is a local by now, so stopping here
      // touches no member.
      if (!alive.isAlive()) return;
    }
    return;
  }
  clearPreparedRoom();
  m_roomId = placeId;
  m_watchingLobby = false;
  m_connectivity.beginScope(m_attempt);
  sendHello(placeId);
}

// Drops all that belonged to a room, so that a reconnect resumes the lobby and does not seat the
// user again.
void PresenceClient::watchLobby() {
  clearPreparedRoom();
  clearRoomIntent();
  m_desiredWatching.reset();
  m_watchingIntentSet = false;
  m_currentPresence = PresenceState::Here;
  m_watchingLobby = true;
  m_connectivity.beginScope(m_attempt);
  send(outgoing::watchLobby());
}

void PresenceClient::retry() {
  if (m_closed) return;
  // This retry takes the place of the waiting one, which would otherwise fire as well. The attempt
  // count is kept.
  m_reconnectTimer.reset();
  if (m_roomId || m_watchingLobby) m_connectivity.retry(m_attempt);
  if (m_socket && m_socket->isOpen()) {
    if (m_roomId)
      sendHello(*m_roomId);
    else if (m_watchingLobby)
      send(outgoing::watchLobby());
    return;
  }
  // A socket still opening is not waited for: closing it brings the close event, which schedules
  // the next attempt.
  if (m_socket && m_socket->isOpenOrOpening()) return m_socket->socket->close();
  open();
}

// ---------------------------------------------------------------------------------------------
// The user's intents

void PresenceClient::sendHello(const std::string& roomId) {
  send(outgoing::hello(roomId, localTimeZone(m_platform.intl)));
}

void PresenceClient::sit(const std::string& seatId, const Activity& activity) {
  // Stored before sending, so a sit made while disconnected goes out when the room is replayed.
  m_pendingSit = SeatIntent{seatId, activity};
  send(outgoing::sit(seatId, activity, m_currentPresence));
}

void PresenceClient::move(const std::string& seatId) {
  m_pendingMove = seatId;
  send(outgoing::move(seatId));
}

bool PresenceClient::react(const std::optional<std::string>& to, const std::string& kind) {
  return send(outgoing::react(to, kind));
}

bool PresenceClient::roomMessage(const std::string& text) { return send(outgoing::roomMessage(text)); }

void PresenceClient::setActivity(const Activity& activity) {
  // Both seat intents take the new activity, as either may be the one replayed.
  if (m_lastSit) m_lastSit->activity = activity;
  if (m_pendingSit) m_pendingSit->activity = activity;
  send(outgoing::activity(activity));
}

void PresenceClient::setPresence(PresenceState state) {
  m_currentPresence = state;
  send(outgoing::presence(state));
}

void PresenceClient::setWatching(const std::optional<Watching>& watching) {
  m_desiredWatching = watching;
  m_watchingIntentSet = true;
  send(outgoing::watching(watching));
}

void PresenceClient::stand() {
  clearPreparedRoom();
  // Copied before clearRoomIntent() erases it.
  std::optional<std::string> room = m_roomId;
  clearRoomIntent();
  m_desiredWatching.reset();
  m_watchingIntentSet = false;
  m_currentPresence = PresenceState::Here;
  if (!room) return;
  // Remembered until the server confirms it for this room, so that a stand lost with the
  // connection is sent again.
  m_pendingStandRoom = room;
  send(outgoing::stand());
}

// ---------------------------------------------------------------------------------------------
// Queries

double PresenceClient::serverNow() const { return m_platform.clock.nowMs() + m_serverClockOffset; }

bool PresenceClient::canBan() const { return m_auth.account() && m_auth.account()->canBan(); }

bool PresenceClient::canModerate() const { return m_auth.account() && m_auth.account()->canModerate(); }

// Falls back to the user's id from the last welcome while no account is known, and to an empty
// string before either.
std::string PresenceClient::accountId() const {
  if (const Account* account = m_auth.account()) return account->id;
  return m_youId.value_or(std::string());
}

PresenceClient::Intent PresenceClient::intentForTesting() const {
  Intent intent;
  intent.roomId = m_roomId;
  intent.watchingLobby = m_watchingLobby;
  intent.pendingStandRoom = m_pendingStandRoom;
  if (m_lastSit) intent.lastSitSeat = m_lastSit->seatId;
  if (m_pendingSit) intent.pendingSitSeat = m_pendingSit->seatId;
  intent.pendingMove = m_pendingMove;
  intent.currentPresence = m_currentPresence;
  intent.watchingIntentSet = m_watchingIntentSet;
  intent.attempt = m_attempt;
  intent.closed = m_closed;
  intent.accountActive = m_accountActive;
  intent.connectionId = m_connectionId;
  intent.preparedRoomId = m_preparedRoomId;
  intent.preparedRoomEvents = m_preparedRoomEvents.size();
  intent.preparedRoomOverflowed = m_preparedRoomOverflowed;
  return intent;
}

// ---------------------------------------------------------------------------------------------
// Identity, host and page

void PresenceClient::applyAccount(const Account& account) {
  m_identity.id = account.id;
  // A missing or empty name keeps the former one, whereas a missing or empty picture, city or
  // country clears its field.
  if (account.displayName && !account.displayName->empty()) m_identity.name = *account.displayName;
  auto present = [](const std::optional<std::string>& value) {
    return value && !value->empty() ? value : std::nullopt;
  };
  m_identity.avatarUrl = present(account.avatarUrl);
  m_identity.place = present(account.city);
  m_identity.origin = present(account.country);
  m_identity.onboarded = account.isActive();
}

void PresenceClient::subscribeQuit() {
  // Ending the registration before the host confirmed ends the subscription on arrival; a
  // failing subscription is simply not there.
  m_unlistenQuit = listenNative(m_platform, host_wire::kQuitEvent, [this] { stand(); });
}

void PresenceClient::attachPageLifecycle() {
  if (m_webLifecycleMounted) return;
  m_webLifecycleMounted = true;
  Dom& dom = m_platform.dom;
  m_pageListeners +=
      dom.listen(kWindowTarget, kWebUpdateReloadEvent, [this](DomEvent&) { m_plannedWebHandoff = true; });
  m_pageListeners += dom.listen(kWindowTarget, "pagehide", [this](DomEvent&) { pageHidden(); });
  m_pageListeners += dom.listen(kWindowTarget, "pageshow", [this](DomEvent&) { pageShown(); });
  m_pageListeners += dom.listen(kWindowTarget, "online", [this](DomEvent&) {
    // Retries at once instead of sitting out the current delay.
    if (m_connectivity.status().phase != ConnectivityPhase::Live) retry();
  });
  m_pageListeners += dom.listen(kWindowTarget, "offline", [this](DomEvent&) {
    // Reports the loss right away and leaves the socket alone, as its own close may come much
    // later.
    if (!m_closed && (m_roomId || m_watchingLobby)) m_connectivity.reconnect(m_attempt, std::string(kReasonOffline));
  });
}

void PresenceClient::pageHidden() {
  if (m_closed || !m_roomId || !m_connectionId) return;
  auto kind = m_plannedWebHandoff ? outgoing::PageExitKind::Update : outgoing::PageExitKind::Close;
  send(outgoing::pageExit(kind));
  std::optional<std::string> token = m_auth.accessToken();
  // Without a current session token, the one this socket was opened with still serves for the
  // notice.
  if (!token && m_socket) token = m_socket->accessToken;
  if (token) sendDepartureNotice(m_platform.http, m_auth.apiBase(), *token, *m_connectionId, kind);
}

void PresenceClient::pageShown() {
  // The page is still here, so a later hide counts as a close unless a new update is announced.
  m_plannedWebHandoff = false;
  send(outgoing::pageResume());
  if (m_connectivity.status().phase != ConnectivityPhase::Live) retry();
}

void PresenceClient::dispatchNotice(const char* name, const Json& detail) {
  // The detail travels as JSON text, so a notice without one carries "null".
  m_platform.dom.dispatchCustomEvent(kWindowTarget, name, writeJson(detail));
}

}  // namespace lanternby::presence
