// The hub's front door: connections arriving and leaving, authentication, scopes (lobby or a
// room), and the helpers that deliver frames.
#include "service/presence/hub.h"

#include <algorithm>
#include <chrono>

#include "service/presence/hub_state.h"
#include "service/presence/wire.h"

namespace lanternby::presence {

// Refills lazily from the time passed, so idle connections need no timer. With a burst of 40 and
// 20 per second, a call 500 ms after the last refill adds 500 * 20 / 1000 = 10 tokens, capped at
// 40. A clock that stands still or steps back adds nothing and leaves refilledAt alone.
bool TokenBucket::take(TimeMs now, double burst, double perSecond) {
  if (now > refilledAt) {
    tokens = std::min(burst, tokens + static_cast<double>(now - refilledAt) * perSecond / 1000.0);
    refilledAt = now;
  }
  // Tokens are fractional, so 0.9 is not yet enough for a frame; the fraction stays and counts
  // towards the next refill.
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

// True while at least one cooldown in this place is still running; pruneAccount keeps the
// account's state for as long as that holds.
bool PlaceCooldowns::anyLive(TimeMs now) const {
  if (move.live(now) || message.live(now)) return true;
  for (auto& [key, window] : reactions)
    if (window.live(now)) return true;
  return false;
}

PresenceHub::State::State(const Catalogue& catalogue, AccountDirectory& directory, const Clock& clock, HubConfig config)
    : catalogue(catalogue), directory(directory), clock(clock), config(std::move(config)) {
  // The parameter hides the member of the same name, so this-> matters: the place pointers must
  // point into the hub's own copy, which lives as long as the state, and not into the caller's
  // catalogue.
  for (auto& place : this->catalogue.places()) {
    PlaceState state;
    state.place = &place;
    places.push_back(std::move(state));
  }
}

PresenceHub::PresenceHub(const Catalogue& catalogue, AccountDirectory& directory, const Clock& clock, HubConfig config)
    : m_state(std::make_unique<State>(catalogue, directory, clock, std::move(config))) {}

// Defined here because State is only declared in hub.h, and unique_ptr needs the complete type to
// delete it.
PresenceHub::~PresenceHub() = default;

// --- the transport ---

void PresenceHub::connected(ConnectionId id, ConnectionSink& sink) {
  auto& s = *m_state;
  Connection connection;
  connection.id = id;
  connection.sink = &sink;
  connection.openedAt = s.now();
  // The bucket starts full, so a client may send its whole burst at once after connecting.
  connection.frames = TokenBucket{s.config.frameBurst, connection.openedAt};
  // Appending at the back keeps this queue in order of opening time, which tick() relies on when
  // it stops at the first entry that is not yet due.
  s.awaitingAuthentication.emplace_back(connection.openedAt, id);
  s.connections[id] = std::move(connection);
}

void PresenceHub::received(ConnectionId id, std::string_view text) {
  auto& s = *m_state;
  Connection* connection = s.connection(id);
  // Frames can still arrive between our close and the transport's disconnected(); they are dropped
  // here.
  if (!connection || connection->phase == Phase::Closing || s.stopping) return;
  // Size is checked before parsing, so an oversized frame costs no JSON work.
  if (text.size() > s.config.maxFrameBytes) return s.closeConnection(*connection, CloseCode::TooBig);
  // Each frame that gets this far takes a token, including those that later parse as Ignored.
  if (!connection->frames.take(s.now(), s.config.frameBurst, s.config.framesPerSecond))
    return s.closeConnection(*connection, CloseCode::Policy);
  s.dispatch(*connection, parseClientFrame(text));
}

void PresenceHub::disconnected(ConnectionId id) {
  auto& s = *m_state;
  Connection* connection = s.connection(id);
  if (!connection) return;
  // Copied out because the connection is erased below, before the attendance update needs these
  // values.
  std::string accountId = connection->accountId;
  std::optional<DepartureKind> closedAs = connection->departing;
  bool wasOpen = connection->phase == Phase::Open;
  // Connections often go in crowds (a network drop, a stop): the doorway of the room is sent once
  // the departures queued with this one are handled, not once for each of them.
  if (wasOpen) s.forgetConnection(*connection, true);
  // The stored iterator is still valid here: tick() resets it whenever it removes the entry
  // itself.
  if (connection->tokenExpiry) s.tokenExpiries.erase(*connection->tokenExpiry);
  s.connections.erase(id);
  // A connection the hub closed itself had its attendance updated in closeConnection, so only one
  // that was still open is handled here.
  if (AccountState* account = s.accountState(accountId); account && wasOpen) {
    // A drop without a page-exit mark counts as Update, not Close, so it does not claim that the
    // page said it was closing.
    s.updateAttendance(*account, closedAs ? closedAs : std::optional<DepartureKind>(DepartureKind::Update));
    s.pruneAccount(accountId);
  }
}

// Every check here looks only at what is due (deadlines in order) or at seats, never at every
// connection: a crowd that just sits costs the timer nothing.
void PresenceHub::tick() {
  auto& s = *m_state;
  TimeMs now = s.now();
  // Connections open in time order, so the late ones are at the front.
  while (!s.awaitingAuthentication.empty() &&
         now - s.awaitingAuthentication.front().first >= s.config.authenticateWithinMs) {
    ConnectionId id = s.awaitingAuthentication.front().second;
    // The entry goes whatever became of the connection: one that has authenticated or left in the
    // meantime is simply skipped. With the default limit, a connection opened at 50,000 ms is due
    // at 60,000 ms.
    s.awaitingAuthentication.pop_front();
    Connection* connection = s.connection(id);
    if (connection && connection->phase == Phase::AwaitingAuthentication)
      s.closeConnection(*connection, CloseCode::Policy);
  }
  // The token ran out while the connection stayed open: the client renews it and reconnects;
  // the seat waits for it (the account still owns it).
  while (!s.tokenExpiries.empty() && s.tokenExpiries.begin()->first <= now) {
    ConnectionId id = s.tokenExpiries.begin()->second;
    // Erased before the connection is closed, and the connection's iterator reset with it;
    // otherwise disconnected() would erase the same entry a second time.
    s.tokenExpiries.erase(s.tokenExpiries.begin());
    Connection* connection = s.connection(id);
    if (!connection) continue;
    connection->tokenExpiry.reset();
    if (connection->phase != Phase::Open) continue;
    // Must come before closeConnection, since nothing is sent to a connection once its phase is
    // Closing.
    s.send(*connection, {{"t", "auth-required"}});
    s.closeConnection(*connection, CloseCode::Normal);
  }
  s.expireSeats();
  s.expireRemovals();
  s.flushLobby(false);
  flushDeferred();

  // Whoever is still seated as a new day begins (or was restored after a restart) was here that
  // day too.
  constexpr TimeMs kDayMs = 86'400'000;
  // Whole days since the Unix epoch, so the day changes at midnight UTC: 172,799,999 ms is still
  // day 1 and 172,800,000 ms is day 2. Storing the day first means each holder is recorded on one
  // tick per day, not on every tick.
  if (TimeMs day = now / kDayMs; day != s.currentDay) {
    s.currentDay = day;
    for (const PlaceState& place : s.places)
      for (const auto& [seat, accountId] : place.seatHolders) s.directory.recordSeated(accountId, place.place->id, now);
  }

  // Accounts kept only for their cooldowns go once those end.
  std::vector<std::string> waiting(s.keptForCooldowns.begin(), s.keptForCooldowns.end());
  // Worked from a copy and cleared first, because pruneAccount puts an id back into this set while
  // its cooldowns still run, which would disturb a loop over the set itself.
  s.keptForCooldowns.clear();
  for (auto& id : waiting) s.pruneAccount(id);
}

// Departures only set doorwayPending, so a room that lost fifty connections since the last call is
// refreshed once here.
void PresenceHub::flushDeferred() {
  for (auto& place : m_state->places) {
    if (!place.doorwayPending) continue;
    place.doorwayPending = false;
    m_state->refreshDoorway(place);
  }
}

HubStats PresenceHub::stats() const {
  auto& s = *m_state;
  HubStats stats;
  stats.connections = s.connections.size();
  // Connections counts every phase, including those waiting to authenticate or closing;
  // authenticated counts only the open ones. Seated counts seat holders, so someone with two tabs
  // adds one.
  for (auto& [id, connection] : s.connections)
    if (connection.phase == Phase::Open) ++stats.authenticated;
  for (auto& place : s.places) stats.seated += place.seatHolders.size();
  return stats;
}

// --- dispatch ---

void PresenceHub::State::dispatch(Connection& connection, ClientFrame frame) {
  if (connection.phase == Phase::AwaitingAuthentication) {
    // Authentication is the first frame; anything else ends the connection.
    if (auto* request = std::get_if<frame::Authenticate>(&frame)) return authenticate(connection, *request);
    // Even an Ignored frame ends an unauthenticated connection; after authentication the same text
    // would be passed over.
    return closeConnection(connection, CloseCode::Policy);
  }
  AccountState* account = accountState(connection.accountId);
  if (!account) return;

  // Frames that need an active account; a well-behaved client never sends them before.
  bool needsActive = !std::holds_alternative<frame::Ignored>(frame) &&
                     !std::holds_alternative<frame::Authenticate>(frame) &&
                     !std::holds_alternative<frame::Stand>(frame) && !std::holds_alternative<frame::PageExit>(frame) &&
                     !std::holds_alternative<frame::PageResume>(frame);
  // Stand, page-exit and page-resume are let through, so someone whose account is no longer active
  // can still give up a seat or mark a departure.
  if (needsActive && !account->active()) return send(connection, {{"t", "error"}, {"reason", "account-inactive"}});

  std::visit(
      [&](auto& request) {
        using T = std::decay_t<decltype(request)>;
        // The branches are chosen at compile time because each handler takes its own frame type; a
        // plain if would not compile for the other alternatives.
        if constexpr (std::is_same_v<T, frame::Hello>)
          hello(connection, request);
        else if constexpr (std::is_same_v<T, frame::WatchLobby>)
          watchLobby(connection);
        else if constexpr (std::is_same_v<T, frame::Sit>)
          sit(connection, request);
        else if constexpr (std::is_same_v<T, frame::Move>)
          move(connection, request);
        else if constexpr (std::is_same_v<T, frame::SetActivity>)
          setActivity(connection, request);
        else if constexpr (std::is_same_v<T, frame::SetPresence>)
          setPresence(connection, request);
        else if constexpr (std::is_same_v<T, frame::SetWatching>)
          setWatching(connection, request);
        else if constexpr (std::is_same_v<T, frame::React>)
          react(connection, request);
        else if constexpr (std::is_same_v<T, frame::RoomMessage>)
          roomMessage(connection, request);
        else if constexpr (std::is_same_v<T, frame::Stand>)
          stand(connection);
        else if constexpr (std::is_same_v<T, frame::PageExit>)
          pageExit(connection, request);
        else if constexpr (std::is_same_v<T, frame::PageResume>)
          pageResume(connection);
        // A second "authenticate" and unknown frames are ignored.
      },
      frame);
}

// --- authentication ---

void PresenceHub::State::authenticate(Connection& connection, const frame::Authenticate& request) {
  const std::string& minimum = config.minimumClientVersion;
  // Checked before the token, so an outdated client is told to upgrade even when its token is bad
  // too. An empty minimum switches off the version comparison but not the protocol check.
  if (!request.protocolSupported || (!minimum.empty() && versionBelow(request.clientVersion, minimum))) {
    Json answer = {{"t", "upgrade-required"}};
    if (!minimum.empty()) answer["minimumVersion"] = minimum;
    send(connection, answer);
    return closeConnection(connection, CloseCode::Normal);
  }

  std::optional<SessionRecord> session;
  if (!request.accessToken.empty()) session = directory.session(request.accessToken);
  std::optional<AccountRecord> record;
  // A token that expires exactly now is already refused, in line with tick(), which treats an
  // expiry equal to now as due. An unknown, revoked or expired token and a missing account all
  // leave record empty and get the same answer.
  if (session && session->expiresAtMs > now()) record = directory.account(session->accountId);
  if (!record) {
    send(connection, {{"t", "auth-required"}});
    return closeConnection(connection, CloseCode::Normal);
  }

  const std::string& status = record->status;
  if (status == "temporarily_banned" || status == "permanently_banned") {
    Json answer = {{"t", "account-banned"}};
    // The end date is sent only for a temporary ban, even if a permanent one has a date stored.
    if (status == "temporarily_banned" && record->banUntil) answer["until"] = *record->banUntil;
    if (record->banReference) answer["reference"] = *record->banReference;
    if (!config.communityUrl.empty()) answer["discord"] = config.communityUrl;
    send(connection, answer);
    return closeConnection(connection, CloseCode::Normal);
  }
  if (status == "deleted") {
    send(connection, {{"t", "account-deleted"}});
    return closeConnection(connection, CloseCode::Normal);
  }
  // A moderator reset the profile while this app was away: make it reload into onboarding
  // rather than wait idle on a token from before the reset.
  if (status != "active" && record->profileResetAtMs && *record->profileResetAtMs > session->issuedAtMs) {
    // A reset at 5,000 ends here for a token issued at 4,000, but not for one issued at 6,000.
    // That newer token goes on to open the connection, and dispatch then refuses the frames that
    // need an active account.
    send(connection, {{"t", "profile-reset-required"}, {"account", accountJson(*record)}});
    return closeConnection(connection, CloseCode::Normal);
  }

  connection.phase = Phase::Open;
  connection.accountId = record->id;
  connection.tokenExpiresAt = session->expiresAtMs;
  // The iterator is kept because several connections may expire at the same millisecond;
  // disconnected() must remove this one's entry and no other.
  connection.tokenExpiry = tokenExpiries.emplace(connection.tokenExpiresAt, connection.id);
  connection.clientVersion = request.clientVersion;
  connection.wireId = randomUuid();

  // An account that still holds a seat, another connection or a running cooldown keeps its state;
  // only the record and the block relations are read afresh.
  auto [it, created] = accounts.try_emplace(record->id);
  AccountState& account = it->second;
  account.record = *record;
  account.blockRelations.clear();
  for (auto& other : directory.blockRelations(record->id)) account.blockRelations.insert(other);
  account.connections.push_back(connection.id);
  // Saves fanOut a lookup per viewer. The pointer holds because pruneAccount keeps an account that
  // has connections, and forgetConnection clears it when the connection leaves the list.
  connection.account = &account;

  send(connection,
       {{"t", "authenticated"}, {"connectionId", connection.wireId}, {"account", accountJson(account.record)}});
}

// --- scopes ---

void PresenceHub::State::hello(Connection& connection, const frame::Hello& request) {
  // Dereferenced without a check because dispatch has already found this account.
  AccountState& account = *accountState(connection.accountId);
  // "stand" applies to the place of the last hello, accepted or refused.
  if (request.placeId) connection.lastHelloPlace = *request.placeId;
  if (request.zone) connection.zone = *request.zone;

  PlaceState* place = request.placeId ? placeState(*request.placeId) : nullptr;
  // A refusal leaves the connection's scope as it was, so a client in another room goes on
  // receiving that room's frames. The refused place is never suggested back.
  auto refuse = [&](const char* reason) {
    Json answer = {{"t", "error"}, {"reason", reason}};
    if (request.placeId) answer["roomId"] = *request.placeId;
    const PlaceState* suggestion = recommendedPlace();
    if (suggestion && suggestion != place) answer["suggestedRoomId"] = suggestion->place->id;
    send(connection, answer);
  };
  // An unknown place, a closed one and a place this person was removed from get the same reason.
  if (!place || !place->open || removedFrom(account.record.id, place->place->id)) return refuse("room-closed");
  bool seatedHere = account.seat && account.seat->placeId == place->place->id;
  // Someone who holds a seat here may always return: with 8 of 8 seats taken, a holder who
  // reconnects gets in while a newcomer is refused.
  if (!seatedHere && seatedCount(*place) >= place->place->capacity()) return refuse("room-full");

  bool alreadyHere = connection.scope == ScopeKind::Room && connection.scopePlace == place->place->id;
  // A repeated hello for the same room gets a fresh welcome but no second audience entry, which
  // would deliver every room frame twice.
  if (!alreadyHere) {
    // Has to come before the new scope is set, because it uses the old scope to find the audience
    // to leave and then clears both fields.
    leaveScope(connection);
    connection.scope = ScopeKind::Room;
    connection.scopePlace = place->place->id;
    place->audience.push_back(connection.id);
  }
  // Snapshot first, then the doorway: nothing about this room may reach the connection before
  // its welcome.
  send(connection, welcome(connection, *place, true));
  refreshDoorway(*place, connection.id);
  updateAttendance(account);
}

void PresenceHub::State::watchLobby(Connection& connection) {
  if (connection.scope != ScopeKind::Lobby) {
    leaveScope(connection);
    connection.scope = ScopeKind::Lobby;
    lobbyAudience.push_back(connection.id);
    // Leaving a room for the lobby can leave the account's seat without a connection in its room,
    // so attendance is worked out again.
    if (AccountState* account = accountState(connection.accountId)) updateAttendance(*account);
  }
  connection.lobbySeen = lobbyFor(connection, std::make_shared<const std::string>(frameText(lobby())));
  sendText(connection, *connection.lobbySeen);
}

// Only removes the connection from its audience. Callers update attendance themselves afterwards,
// once the connection's new situation is settled.
void PresenceHub::State::leaveScope(Connection& connection, bool deferDoorway) {
  if (connection.scope == ScopeKind::Lobby) {
    std::erase(lobbyAudience, connection.id);
  } else if (connection.scope == ScopeKind::Room) {
    if (PlaceState* place = placeState(connection.scopePlace)) {
      // Removed before the doorway is refreshed, so the departing connection is no longer part of
      // the audience.
      std::erase(place->audience, connection.id);
      if (deferDoorway)
        place->doorwayPending = true;
      else
        refreshDoorway(*place);
    }
  }
  connection.scope = ScopeKind::None;
  connection.scopePlace.clear();
}

// A departing page keeps attending while its socket is open (a hidden tab is still there);
// the mark decides how long the seat waits once that socket closes.
void PresenceHub::State::pageExit(Connection& connection, const frame::PageExit& request) {
  // An unknown kind leaves an earlier mark in place rather than clearing it.
  if (request.kind) connection.departing = request.kind;
}

// Without this, a page that came back would still have its next dropped connection treated as the
// earlier departure.
void PresenceHub::State::pageResume(Connection& connection) { connection.departing.reset(); }

DepartureResult PresenceHub::departing(std::string_view accountId, std::string_view body) {
  auto& s = *m_state;
  auto notice = parseDepartureNotice(body);
  if (!notice) return DepartureResult::Invalid;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return DepartureResult::UnknownConnection;
  // Only this account's own connections are searched, so a notice cannot mark someone else's even
  // with a correct id.
  for (auto id : account->connections) {
    Connection* connection = s.connection(id);
    if (connection && connection->wireId == notice->connectionId) {
      connection->departing = notice->kind;
      return DepartureResult::Accepted;
    }
  }
  // The page's socket may close before its notice arrives: a "close" then shortens the wait
  // that closing started.
  for (auto& closed : account->recentlyClosed) {
    if (closed.wireId != notice->connectionId) continue;
    // An attended seat is left alone: another connection of the account is still there.
    if (notice->kind == DepartureKind::Close && account->seat && !account->seat->attended) {
      auto& seat = *account->seat;
      // Counts from when the socket closed, not from the notice. Closed at 100,000 with 5,000 of
      // grace, a notice at 102,000 moves standAt from 160,000 to 105,000; one at 110,000 gives
      // 110,000, never a time already past. The min means a notice can only shorten the wait.
      seat.standAt = std::min(seat.standAt, std::max(s.now(), closed.closedAt + s.config.closingGraceMs));
    }
    return DepartureResult::Accepted;
  }
  return DepartureResult::UnknownConnection;
}

// --- connection bookkeeping ---

void PresenceHub::State::closeConnection(Connection& connection, CloseCode code) {
  // The connection stays in the map as Closing until the transport calls disconnected(), so a
  // second close request in between does nothing.
  if (connection.phase == Phase::Closing) return;
  // Read before the phase changes; a connection that never authenticated has no account to update.
  bool wasOpen = connection.phase == Phase::Open;
  if (wasOpen) forgetConnection(connection);
  connection.phase = Phase::Closing;
  connection.sink->close(code);
  if (wasOpen) {
    // Runs after forgetConnection, so this connection no longer counts towards its account's
    // attendance.
    if (AccountState* account = accountState(connection.accountId)) updateAttendance(*account, connection.departing);
  }
}

// Takes an open connection out of its scope and its account: nothing reaches it any more.
void PresenceHub::State::forgetConnection(Connection& connection, bool deferDoorway) {
  leaveScope(connection, deferDoorway);
  if (AccountState* account = accountState(connection.accountId)) {
    std::erase(account->connections, connection.id);
    connection.account = nullptr;
    // Lets departing() recognise a notice that arrives after its socket closed. Only the eight
    // latest are kept, so frequent reconnections do not grow the list.
    account->recentlyClosed.push_back({connection.wireId, now()});
    while (account->recentlyClosed.size() > 8) account->recentlyClosed.pop_front();
  }
}

void PresenceHub::State::pruneAccount(const std::string& accountId) {
  auto it = accounts.find(accountId);
  if (it == accounts.end()) return;
  AccountState& account = it->second;
  // A seat keeps the account even without connections, since its owner may return within the grace
  // period.
  if (!account.connections.empty() || account.seat) return;
  // Cooldowns outlive a disconnection, so reconnecting does not reset them.
  TimeMs at = now();
  for (auto& [place, windows] : account.cooldowns) {
    if (windows.anyLive(at)) {
      // Put on the list that tick() goes through, so pruning is tried again until the last window
      // has ended.
      keptForCooldowns.insert(accountId);
      return;
    }
  }
  keptForCooldowns.erase(accountId);
  accounts.erase(it);
}

// --- delivery ---

void PresenceHub::State::sendText(Connection& connection, const std::string& text) {
  if (connection.phase != Phase::Closing) connection.sink->sendText(text);
}

void PresenceHub::State::sendShared(Connection& connection, const SharedText& text) {
  if (connection.phase != Phase::Closing) connection.sink->sendShared(text);
}

void PresenceHub::State::send(Connection& connection, const Json& frame) { sendText(connection, frameText(frame)); }

// The frame is turned into text once and shared by all of the account's connections. The loop
// relies on sinks not calling back into the hub, which could change the connection list under it.
void PresenceHub::State::sendToAccount(AccountState& account, const Json& frame) {
  auto text = std::make_shared<const std::string>(frameText(frame));
  for (auto id : account.connections)
    if (Connection* connection = this->connection(id)) sendShared(*connection, text);
}

// One copy of each text for the whole room; the transport shares it between the connections.
void PresenceHub::State::fanOut(PlaceState& place, const Fanout& event) {
  // While stopping, everyone is leaving, so room events are not sent at all.
  if (stopping) return;
  auto text = std::make_shared<const std::string>(*event.text);
  SharedText ownText = event.ownText ? std::make_shared<const std::string>(*event.ownText) : nullptr;
  for (auto id : place.audience) {
    // Leaves out the one connection the event names, while other connections of the same account
    // still receive it.
    if (event.skip && *event.skip == id) continue;
    Connection* viewer = connection(id);
    if (!viewer) continue;
    AccountState* viewerAccount = viewer->account;
    if (!viewerAccount) continue;
    // Viewers with a block relation to either person in the event do not get it; at most they are
    // sent the hidden seats instead.
    bool hidden = (!event.subject.empty() && viewerAccount->blocks(event.subject)) ||
                  (!event.recipient.empty() && viewerAccount->blocks(event.recipient));
    if (hidden) {
      if (event.hiddenSeatsToBlocked) sendHiddenSeats(*viewer, place);
      continue;
    }
    // The subject's own connections get ownText when there is one; without it they get the same
    // text as everyone else.
    bool own = ownText && viewer->accountId == event.subject;
    sendShared(*viewer, own ? ownText : text);
  }
}

// Returns null for an unknown id, which hello answers just like a closed room.
PlaceState* PresenceHub::State::placeState(std::string_view placeId) {
  for (auto& place : places)
    if (place.place->id == placeId) return &place;
  return nullptr;
}

AccountState* PresenceHub::State::accountState(const std::string& accountId) {
  auto it = accounts.find(accountId);
  return it == accounts.end() ? nullptr : &it->second;
}

// Queues and audiences store ids rather than pointers, so one may outlive its connection; null
// here means it is gone and callers skip it.
Connection* PresenceHub::State::connection(ConnectionId id) {
  auto it = connections.find(id);
  return it == connections.end() ? nullptr : &it->second;
}

}  // namespace lanternby::presence
