// What a viewer is shown as a whole: the room snapshot, the seats hidden from them, the doorway
// and the lobby counts.
#include <algorithm>

#include "service/presence/hub_state.h"
#include "service/presence/wire.h"

namespace lanternby::presence {

namespace {

Json windowJson(const Cooldown& window) { return {{"startedAt", window.startedAt}, {"until", window.until}}; }

}  // namespace

Json PresenceHub::State::welcome(Connection& viewer, PlaceState& place, bool first) {
  AccountState& account = *accountState(viewer.accountId);
  Json occupants = Json::array();
  for (auto& seatId : place.place->seatIds) {
    auto holder = place.seatHolders.find(seatId);
    if (holder == place.seatHolders.end() || account.blocks(holder->second)) continue;
    AccountState* occupant = accountState(holder->second);
    if (!occupant || !occupant->seat) continue;
    occupants.push_back(occupantJson(*occupant->seat, occupant->record, holder->second == account.record.id));
  }

  Json cooldowns = {{"reactions", Json::array()}};
  TimeMs at = now();
  if (auto it = account.cooldowns.find(place.place->id); it != account.cooldowns.end()) {
    auto& windows = it->second;
    if (windows.move.live(at)) cooldowns["move"] = windowJson(windows.move);
    if (windows.message.live(at)) cooldowns["message"] = windowJson(windows.message);
    for (auto& [key, window] : windows.reactions) {
      if (!window.live(at)) continue;
      Json entry = windowJson(window);
      entry["kind"] = key.second;
      entry["to"] = key.first.empty() ? Json(nullptr) : Json(key.first);
      cooldowns["reactions"].push_back(std::move(entry));
    }
  }

  return {{"t", first ? "welcome" : "room-state"},
          {"occupants", std::move(occupants)},
          {"you", account.record.id},
          {"hiddenSeats", hiddenSeats(account, place)},
          {"serverTime", at},
          {"cooldowns", std::move(cooldowns)}};
}

// Seats held by people in a block relation with the viewer: shown to them like taken seats.
std::vector<std::string> PresenceHub::State::hiddenSeats(const AccountState& viewer, const PlaceState& place) const {
  std::vector<std::string> seats;
  if (viewer.blockRelations.empty()) return seats;
  for (auto& seatId : place.place->seatIds) {
    auto holder = place.seatHolders.find(seatId);
    if (holder != place.seatHolders.end() && viewer.blocks(holder->second)) seats.push_back(seatId);
  }
  return seats;
}

void PresenceHub::State::sendHiddenSeats(Connection& viewer, PlaceState& place) {
  if (AccountState* account = accountState(viewer.accountId))
    send(viewer, {{"t", "hidden-seats"}, {"hiddenSeats", hiddenSeats(*account, place)}});
}

// The door: distinct accounts with a connection in the room and no seat there, in the order
// they arrived.
Json PresenceHub::State::doorwayPeople(const PlaceState& place) const {
  Json people = Json::array();
  std::vector<std::string> seen;
  for (auto id : place.audience) {
    auto it = connections.find(id);
    if (it == connections.end()) continue;
    const std::string& accountId = it->second.accountId;
    if (std::find(seen.begin(), seen.end(), accountId) != seen.end()) continue;
    seen.push_back(accountId);
    auto account = accounts.find(accountId);
    if (account == accounts.end()) continue;
    const AccountState& person = account->second;
    if (person.seat && person.seat->placeId == place.place->id) continue;
    Json entry = {{"id", accountId}, {"name", shownName(person.record)}};
    if (person.record.avatarUrl && !person.record.avatarUrl->empty()) entry["avatarUrl"] = *person.record.avatarUrl;
    people.push_back(std::move(entry));
  }
  return people;
}

void PresenceHub::State::sendDoorway(Connection& viewer, PlaceState& place) {
  AccountState* account = accountState(viewer.accountId);
  if (!account) return;
  Json people = doorwayPeople(place);
  if (!account->blockRelations.empty()) {
    Json visible = Json::array();
    for (auto& person : people)
      if (!account->blocks(person["id"].get<std::string>())) visible.push_back(person);
    people = std::move(visible);
  }
  send(viewer, {{"t", "doorway"}, {"people", std::move(people)}});
}

// Sends the doorway to the whole room when it changed, otherwise only to mustReceive.
void PresenceHub::State::refreshDoorway(PlaceState& place, std::optional<ConnectionId> mustReceive) {
  Json people = doorwayPeople(place);
  std::string text = frameText({{"t", "doorway"}, {"people", people}});
  bool changed = text != place.lastDoorway;
  place.lastDoorway = text;
  for (auto id : place.audience) {
    if (!changed && (!mustReceive || *mustReceive != id)) continue;
    Connection* viewer = connection(id);
    AccountState* account = viewer ? accountState(viewer->accountId) : nullptr;
    if (!account) continue;
    bool filtered = false;
    for (auto& person : people)
      if (account->blocks(person["id"].get<std::string>())) filtered = true;
    if (filtered) sendDoorway(*viewer, place);
    else sendText(*viewer, text);
  }
}

// The first open place under the overflow share; else the least full place with a free seat.
const PlaceState* PresenceHub::State::recommendedPlace() const {
  for (auto& place : places)
    if (place.open && static_cast<double>(seatedCount(place)) < catalogue.overflowAt() * place.place->capacity())
      return &place;
  const PlaceState* best = nullptr;
  for (auto& place : places) {
    if (!place.open || seatedCount(place) >= place.place->capacity()) continue;
    if (!best || seatedCount(place) < seatedCount(*best)) best = &place;
  }
  return best;
}

Json PresenceHub::State::lobby() const {
  const PlaceState* recommended = recommendedPlace();
  Json rooms = Json::array();
  for (auto& place : places) {
    if (!place.open) continue;
    rooms.push_back({{"id", place.place->id},
                     {"roomId", place.place->roomId},
                     {"name", place.place->name},
                     {"count", seatedCount(place)},
                     {"capacity", place.place->capacity()},
                     {"recommended", &place == recommended}});
  }
  return {{"t", "lobby"}, {"rooms", std::move(rooms)}};
}

void PresenceHub::State::lobbyChanged() {
  lobbyDirty = true;
  flushLobby(false);
}

// Lobby updates are coalesced: at most one per interval, and only when something changed.
void PresenceHub::State::flushLobby(bool force) {
  if (!lobbyDirty) return;
  TimeMs at = now();
  if (!force && lobbySentAt != 0 && at - lobbySentAt < config.lobbyIntervalMs) return;
  lobbyDirty = false;
  std::string text = frameText(lobby());
  if (text == lastLobby) return;
  lastLobby = text;
  lobbySentAt = at;
  for (auto id : lobbyAudience)
    if (Connection* viewer = connection(id)) sendText(*viewer, text);
}

}  // namespace lanternby::presence
