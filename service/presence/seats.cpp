// Sitting, moving and standing, and how long a seat waits for its owner.
//
// Seats belong to accounts, not connections:
// - An account holds at most one seat across all places; sitting in another place first stands
//   it up in the old one ("left" with reason "moved-place").
// - A seat is *attended* while any open connection of its account is scoped to its place (the
//   room window, the pill, a second tab, the new connection of a hand-off). A page that sent
//   "page-exit" still attends while its socket is open: a hidden tab is still there.
// - When the last attending connection goes (closed, dropped, moved to the lobby, token
//   expired), the seat is held for HubConfig::seatGraceMs (60 s), or closingGraceMs (5 s) when
//   that connection had said "page-exit"/the departure notice with kind "close". A late
//   departure notice for a connection that already closed shortens the wait the same way.
// - A seat still unattended after pauseAfterMs (10 s) is shown as `pause` to the room. Short
//   drops (the client's first reconnection attempts) therefore change nothing anyone sees.
// - Any "hello" of the account to that place within the grace attends the seat again: the
//   new connection's "welcome" contains it with `you: true`, and a replayed "sit" for it is a
//   re-seat (no "left"/"sat" for others; "updated" only when activity or presence changed).
//   A `pause` set by the service stays until the owner's "sit" or "presence" says otherwise.
// - When the grace runs out the account stands up ("left" with reason "disconnected").
// - "stand" from any connection of the account frees the seat of that connection's last
//   "hello" place at once (the pill's "stand" on quit frees the seat the room window took).
#include <algorithm>

#include "service/presence/hub_state.h"
#include "service/presence/wire.h"

namespace lanternby::presence {

Occupancy* PresenceHub::State::seatIn(AccountState& account, const Connection& connection) {
  if (!account.seat || connection.scope != ScopeKind::Room || account.seat->placeId != connection.scopePlace)
    return nullptr;
  return &*account.seat;
}

void PresenceHub::State::sit(Connection& connection, const frame::Sit& request) {
  AccountState& account = *accountState(connection.accountId);
  const std::string& me = account.record.id;
  // Every refusal of a sit is "seat-taken": any other answer leaves the client's seat targets
  // pending.
  auto refuse = [&] { send(connection, {{"t", "seat-taken"}, {"seatId", request.seatId}}); };
  if (connection.scope != ScopeKind::Room || !request.activity) return refuse();
  PlaceState& place = *placeState(connection.scopePlace);
  if (!place.place->hasSeat(request.seatId)) return refuse();
  if (auto holder = place.seatHolders.find(request.seatId); holder != place.seatHolders.end() && holder->second != me)
    return refuse();  // taken, or hidden from this account by a block

  if (Occupancy* seat = seatIn(account, connection)) {
    // A re-seat: a replay after reconnection or hand-off, or a second window.
    bool changed = seat->activity != *request.activity || seat->presence != request.presence;
    bool moved = seat->seatId != request.seatId;
    seat->activity = *request.activity;
    seat->presence = request.presence;
    seat->pausedByService = false;
    if (moved) {
      place.seatHolders.erase(seat->seatId);
      seat->seatId = request.seatId;
      place.seatHolders[seat->seatId] = me;
    }
    send(connection, {{"t", "you-sat"}, {"occupant", occupantJson(*seat, account.record, true)}});
    if (moved) {
      std::string text = frameText({{"t", "moved"}, {"id", me}, {"seatId", seat->seatId}});
      fanOut(place, {&text, nullptr, me, {}, connection.id, true});
    }
    if (changed) {
      Json updated = {{"t", "updated"}, {"occupant", occupantJson(*seat, account.record, false)}};
      std::string text = frameText(updated);
      updated["occupant"]["you"] = true;
      std::string own = frameText(updated);
      fanOut(place, {&text, &own, me, {}, connection.id, false});
    }
    updateAttendance(account);
    return;
  }

  if (account.seat) standUp(account, "moved-place");
  Occupancy seat;
  seat.accountId = me;
  seat.placeId = place.place->id;
  seat.seatId = request.seatId;
  seat.since = now();
  seat.activity = *request.activity;
  seat.presence = request.presence;
  seat.zone = connection.zone;
  account.seat = seat;
  place.seatHolders[seat.seatId] = me;
  directory.recordSeated(me, seat.placeId, seat.since);

  send(connection, {{"t", "you-sat"}, {"occupant", occupantJson(seat, account.record, true)}});
  Json sat = {{"t", "sat"}, {"occupant", occupantJson(seat, account.record, false)}};
  std::string text = frameText(sat);
  sat["occupant"]["you"] = true;
  std::string own = frameText(sat);
  fanOut(place, {&text, &own, me, {}, connection.id, true});
  refreshDoorway(place);
  lobbyChanged();
  updateAttendance(account);
}

void PresenceHub::State::move(Connection& connection, const frame::Move& request) {
  AccountState& account = *accountState(connection.accountId);
  Occupancy* seat = seatIn(account, connection);
  if (!seat) return send(connection, {{"t", "move-throttled"}, {"until", 0}});
  PlaceState& place = *placeState(seat->placeId);
  const std::string& me = account.record.id;
  if (!place.place->hasSeat(request.seatId)) return send(connection, {{"t", "seat-taken"}, {"seatId", request.seatId}});
  if (auto holder = place.seatHolders.find(request.seatId); holder != place.seatHolders.end() && holder->second != me)
    return send(connection, {{"t", "seat-taken"}, {"seatId", request.seatId}});

  Cooldown& window = cooldownsOf(account, place.place->id).move;
  TimeMs at = now();
  if (request.seatId == seat->seatId) {
    // Nothing moves and no new cooldown starts; a running one is reported so it stays shown.
    Json answer = {{"t", "you-moved"}, {"seatId", seat->seatId}};
    if (window.live(at)) {
      answer["cooldownStartedAt"] = window.startedAt;
      answer["nextMoveAt"] = window.until;
    }
    return send(connection, answer);
  }
  if (window.live(at)) return send(connection, {{"t", "move-throttled"}, {"until", window.until}});

  place.seatHolders.erase(seat->seatId);
  seat->seatId = request.seatId;
  place.seatHolders[seat->seatId] = me;
  window = {at, at + config.moveCooldownMs};
  send(connection, {{"t", "you-moved"},
                    {"seatId", seat->seatId},
                    {"cooldownStartedAt", window.startedAt},
                    {"nextMoveAt", window.until}});
  std::string text = frameText({{"t", "moved"}, {"id", me}, {"seatId", seat->seatId}});
  fanOut(place, {&text, nullptr, me, {}, connection.id, true});
}

void PresenceHub::State::stand(Connection& connection) {
  AccountState& account = *accountState(connection.accountId);
  std::string placeId = connection.lastHelloPlace.value_or("");
  send(connection, {{"t", "stood"}, {"roomId", placeId}});
  if (account.seat && account.seat->placeId == placeId) standUp(account, "stood");
}

void PresenceHub::State::standUp(AccountState& account, const std::string& reason) {
  if (!account.seat) return;
  Occupancy seat = std::move(*account.seat);
  account.seat.reset();
  PlaceState* place = placeState(seat.placeId);
  if (!place) return;
  place->seatHolders.erase(seat.seatId);
  // Viewers who never saw the person only learn that the seat is free again.
  std::string text = frameText({{"t", "left"}, {"id", seat.accountId}, {"reason", reason}});
  fanOut(*place, {&text, nullptr, seat.accountId, {}, std::nullopt, true});
  dropCooldownsTowards(seat.accountId, seat.placeId);
  refreshDoorway(*place);
  lobbyChanged();
}

void PresenceHub::State::updateAttendance(AccountState& account, std::optional<DepartureKind> closedAs) {
  if (!account.seat) return;
  Occupancy& seat = *account.seat;
  bool attended = false;
  for (auto id : account.connections) {
    Connection* candidate = connection(id);
    if (candidate && candidate->phase == Phase::Open && candidate->scope == ScopeKind::Room &&
        candidate->scopePlace == seat.placeId)
      attended = true;
  }
  if (attended == seat.attended) return;
  seat.attended = attended;
  if (attended) {
    seat.pauseAt = seat.standAt = 0;
    return;
  }
  TimeMs at = now();
  TimeMs grace = closedAs == DepartureKind::Close ? config.closingGraceMs : config.seatGraceMs;
  seat.standAt = at + grace;
  seat.pauseAt = config.pauseAfterMs < grace ? at + config.pauseAfterMs : 0;
}

void PresenceHub::State::expireSeats() {
  TimeMs at = now();
  std::vector<std::string> due;
  // Only seated accounts can be due, and seats are few next to connections.
  std::vector<std::string> unattended;
  for (auto& place : places)
    for (auto& [seatId, holder] : place.seatHolders) unattended.push_back(holder);
  for (auto& id : unattended) {
    AccountState* account = accountState(id);
    if (!account || !account->seat || account->seat->attended) continue;
    Occupancy& seat = *account->seat;
    if (at >= seat.standAt) {
      due.push_back(id);
    } else if (seat.pauseAt != 0 && at >= seat.pauseAt) {
      seat.pauseAt = 0;
      if (seat.presence == PresenceState::Pause) continue;
      seat.presence = PresenceState::Pause;
      seat.pausedByService = true;
      if (PlaceState* place = placeState(seat.placeId)) {
        std::string text = frameText({{"t", "presence"}, {"id", id}, {"state", "pause"}});
        fanOut(*place, {&text, nullptr, id, {}, std::nullopt, false});
      }
    }
  }
  for (auto& id : due) {
    if (AccountState* account = accountState(id)) {
      standUp(*account, "disconnected");
      pruneAccount(id);
    }
  }
}

void PresenceHub::State::broadcastUpdated(AccountState& account) {
  if (!account.seat) return;
  PlaceState* place = placeState(account.seat->placeId);
  if (!place) return;
  Json updated = {{"t", "updated"}, {"occupant", occupantJson(*account.seat, account.record, false)}};
  std::string text = frameText(updated);
  updated["occupant"]["you"] = true;
  std::string own = frameText(updated);
  fanOut(*place, {&text, &own, account.record.id, {}, std::nullopt, false});
}

}  // namespace lanternby::presence

namespace lanternby::presence {

namespace {
constexpr TimeMs kLatestPlausibleTime = 100'000LL * 365 * 24 * 3600 * 1000;  // about the year 102 000
}  // namespace

std::string PresenceHub::exportSeats() const {
  auto& s = *m_state;
  Json seats = Json::array();
  // By seat rather than by account: the timed save costs what the seats cost, not the crowd.
  for (auto& place : s.places) {
    for (auto& [seatId, id] : place.seatHolders) {
      auto holder = s.accounts.find(id);
      if (holder == s.accounts.end() || !holder->second.seat) continue;
      const Occupancy& seat = *holder->second.seat;
      Json entry = {
          {"accountId", id},     {"placeId", seat.placeId},           {"seatId", seat.seatId},
          {"since", seat.since}, {"activity", toJson(seat.activity)}, {"presence", presenceStateName(seat.presence)}};
      if (seat.zone) entry["zone"] = *seat.zone;
      // A seat already waiting for its owner keeps only what is left of its wait.
      if (!seat.attended) entry["standAt"] = seat.standAt;
      seats.push_back(std::move(entry));
    }
  }
  return frameText({{"seats", std::move(seats)}, {"savedAt", s.now()}});
}

std::size_t PresenceHub::importSeats(std::string_view text) {
  auto& s = *m_state;
  Json saved = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!saved.is_object() || !saved.contains("seats") || !saved["seats"].is_array()) return 0;
  // Times outside any plausible clock are ignored (and cannot overflow the arithmetic below).
  auto timeOf = [](const Json& object, const char* name) -> std::optional<TimeMs> {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    TimeMs value = it->get<TimeMs>();
    return value >= 0 && value <= kLatestPlausibleTime ? std::optional(value) : std::nullopt;
  };
  std::optional<TimeMs> savedAt = timeOf(saved, "savedAt");
  std::size_t restored = 0;
  for (auto& entry : saved["seats"]) {
    if (!entry.is_object()) continue;
    auto textOf = [&](const char* name) {
      auto it = entry.find(name);
      return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string accountId = textOf("accountId"), placeId = textOf("placeId"), seatId = textOf("seatId");
    PlaceState* place = s.placeState(placeId);
    auto activity = entry.contains("activity") ? parseActivity(entry["activity"]) : std::nullopt;
    auto since = timeOf(entry, "since");
    if (!place || !place->open || !place->place->hasSeat(seatId) || place->seatHolders.count(seatId) || !activity ||
        !since)
      continue;
    if (AccountState* existing = s.accountState(accountId); existing && existing->seat) continue;
    auto record = s.directory.account(accountId);
    if (!record || record->status != "active") continue;

    AccountState& account = s.accounts[accountId];
    account.record = *record;
    account.blockRelations.clear();
    for (auto& other : s.directory.blockRelations(accountId)) account.blockRelations.insert(other);
    Occupancy seat;
    seat.accountId = accountId;
    seat.placeId = placeId;
    seat.seatId = seatId;
    seat.since = *since;
    seat.activity = *activity;
    seat.presence = entry.contains("presence") ? readPresenceState(entry["presence"]).value_or(PresenceState::Here)
                                               : PresenceState::Here;
    if (std::string zone = textOf("zone"); isPlausibleZone(zone)) seat.zone = zone;
    // The wait starts again when the service is back (nobody could return while it was down): a
    // full grace, or what was left of it for a seat whose owner had already gone.
    TimeMs grace = s.config.seatGraceMs;
    if (auto standAt = timeOf(entry, "standAt"); standAt && savedAt)
      grace = std::clamp<TimeMs>(*standAt - *savedAt, 0, grace);
    seat.attended = false;
    TimeMs at = s.now();
    seat.standAt = at + grace;
    seat.pauseAt = s.config.pauseAfterMs < grace ? at + s.config.pauseAfterMs : 0;
    account.seat = seat;
    place->seatHolders[seatId] = accountId;
    ++restored;
  }
  if (restored) s.lobbyChanged();
  return restored;
}

}  // namespace lanternby::presence
