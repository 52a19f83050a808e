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

namespace {

// The door shows a row of small faces; a crowd beyond this many would only be a smear of
// overlapping faces, and sending every watcher the whole crowd on every arrival would cost the
// square of the crowd. Each viewer still sees itself.
constexpr std::size_t kDoorwayLimit = 24;

Json doorEntry(const std::string& accountId, const AccountRecord& record) {
  Json entry = {{"id", accountId}, {"name", shownName(record)}};
  if (record.avatarUrl && !record.avatarUrl->empty()) entry["avatarUrl"] = *record.avatarUrl;
  return entry;
}

}  // namespace

// The door: distinct accounts with a connection in the room and no seat there, in the order
// they arrived, the first kDoorwayLimit of them.
Json PresenceHub::State::doorwayPeople(const PlaceState& place) const {
  Json people = Json::array();
  std::vector<std::string> seen;
  for (auto id : place.audience) {
    if (people.size() >= kDoorwayLimit) break;
    auto it = connections.find(id);
    if (it == connections.end()) continue;
    const std::string& accountId = it->second.accountId;
    if (std::find(seen.begin(), seen.end(), accountId) != seen.end()) continue;
    seen.push_back(accountId);
    auto account = accounts.find(accountId);
    if (account == accounts.end()) continue;
    const AccountState& person = account->second;
    if (person.seat && person.seat->placeId == place.place->id) continue;
    people.push_back(doorEntry(accountId, person.record));
  }
  return people;
}

namespace {

bool listed(const Json& people, const std::string& accountId) {
  for (auto& person : people)
    if (person["id"].get_ref<const std::string&>() == accountId) return true;
  return false;
}

// The shared doorway with one more person at its end, without serialising the list again:
// `shared` is the frame of the shared list, `{"t":"doorway","people":[...]}`.
std::string doorwayWith(const std::string& shared, bool sharedEmpty, const std::string& entry) {
  std::string text;
  text.reserve(shared.size() + entry.size() + 1);
  text.append(shared, 0, shared.size() - 2);  // without the closing "]}"
  if (!sharedEmpty) text.push_back(',');
  text.append(entry);
  text.append("]}");
  return text;
}

}  // namespace

void PresenceHub::State::sendDoorway(Connection& viewer, PlaceState& place, const Json* shared) {
  AccountState* account = accountState(viewer.accountId);
  if (!account) return;
  Json people = Json::array();
  for (auto& person : shared ? *shared : doorwayPeople(place))
    if (!account->blocks(person["id"].get<std::string>())) people.push_back(person);
  bool atTheDoor = !(account->seat && account->seat->placeId == place.place->id);
  if (atTheDoor && !listed(people, account->record.id))
    people.push_back(doorEntry(account->record.id, account->record));
  send(viewer, {{"t", "doorway"}, {"people", std::move(people)}});
}

// The doorway for one viewer given the shared list: most viewers see it as it is, or with
// themselves added at the end when they stand at the door beyond the first few; only a viewer
// with blocks among the listed has a list of its own.
void PresenceHub::State::sendDoorwayFrom(Connection& viewer, PlaceState& place, const Json& people,
                                         const SharedText& text) {
  AccountState* account = accountState(viewer.accountId);
  if (!account) return;
  for (auto& person : people)
    if (account->blocks(person["id"].get_ref<const std::string&>())) return sendDoorway(viewer, place, &people);
  bool atTheDoor = !(account->seat && account->seat->placeId == place.place->id);
  if (!atTheDoor || listed(people, account->record.id)) return sendShared(viewer, text);
  sendText(viewer, doorwayWith(*text, people.empty(), frameText(doorEntry(account->record.id, account->record))));
}

// Sends the doorway to the whole room when the shared list changed, otherwise only to
// mustReceive. The shared list is built and serialised once per change.
void PresenceHub::State::refreshDoorway(PlaceState& place, std::optional<ConnectionId> mustReceive) {
  if (stopping) return;
  place.doorwayPending = false;  // this one covers what was left pending
  Json people = doorwayPeople(place);
  auto text = std::make_shared<const std::string>(frameText({{"t", "doorway"}, {"people", people}}));
  bool changed = *text != place.lastDoorway;
  if (changed) place.lastDoorway = *text;
  if (!changed) {
    if (Connection* viewer = mustReceive ? connection(*mustReceive) : nullptr)
      sendDoorwayFrom(*viewer, place, people, text);
    return;
  }
  for (auto id : place.audience)
    if (Connection* viewer = connection(id)) sendDoorwayFrom(*viewer, place, people, text);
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

Json PresenceHub::State::lobby(const std::string* viewerAccount) const {
  const PlaceState* recommended = recommendedPlace();
  Json rooms = Json::array();
  for (auto& place : places) {
    if (!place.open) continue;
    Json room = {{"id", place.place->id},
                 {"roomId", place.place->roomId},
                 {"name", place.place->name},
                 {"count", seatedCount(place)},
                 {"capacity", place.place->capacity()},
                 {"recommended", &place == recommended}};
    if (viewerAccount && removalActive(*viewerAccount, place.place->id)) room["full"] = true;
    rooms.push_back(std::move(room));
  }
  return {{"t", "lobby"}, {"rooms", std::move(rooms)}};
}

std::shared_ptr<const std::string> PresenceHub::State::lobbyFor(const Connection& viewer,
                                                                 const std::shared_ptr<const std::string>& shared) {
  if (!hasRemoval(viewer.accountId)) return shared;
  return std::make_shared<const std::string>(frameText(lobby(&viewer.accountId)));
}

void PresenceHub::State::lobbyChanged() {
  lobbyDirty = true;
  flushLobby(false);
}

// Lobby updates are coalesced: at most one per interval, and only when something changed.
void PresenceHub::State::flushLobby(bool force) {
  if (!lobbyDirty || stopping) return;
  TimeMs at = now();
  if (!force && lobbySentAt != 0 && at - lobbySentAt < config.lobbyIntervalMs) return;
  lobbyDirty = false;
  auto text = std::make_shared<const std::string>(frameText(lobby()));
  bool sent = false;
  for (auto id : lobbyAudience) {
    Connection* viewer = connection(id);
    if (!viewer) continue;
    auto own = lobbyFor(*viewer, text);
    if (viewer->lobbySeen && *viewer->lobbySeen == *own) continue;
    viewer->lobbySeen = own;
    sendText(*viewer, *own);
    sent = true;
  }
  if (sent) lobbySentAt = at;
}

}  // namespace lanternby::presence
