// Events from outside the channel: the API changed an account or a block, an operator closed a
// place or asked for a hand-off.
#include <algorithm>

#include "service/presence/hub_state.h"
#include "service/presence/wire.h"

namespace lanternby::presence {

// Sends a stopping frame to every connection of the account, closes them, and frees its seat.
void PresenceHub::State::stopAccount(AccountState& account, const Json& frame, const std::string& leftReason) {
  // The id and the connection list are copied, and the account is looked up again after the loop,
  // so nothing relies on the reference or the live list once connections start to close.
  std::string id = account.record.id;
  std::vector<ConnectionId> open = account.connections;
  for (auto connectionId : open) {
    if (Connection* target = connection(connectionId)) {
      // The frame goes before the close because a WebSocket sink drops text sent after it.
      send(*target, frame);
      closeConnection(*target, CloseCode::Normal);
    }
  }
  if (AccountState* still = accountState(id)) {
    standUp(*still, leftReason);
    pruneAccount(id);
  }
}

// Reads the account afresh from the directory and picks the outcome from its status. A missing
// record counts as deleted, and both kinds of ban go to accountBanned, which builds its own frame;
// with any other status the account stays connected and its copy of the record is replaced.
void PresenceHub::accountChanged(std::string_view accountId) {
  auto& s = *m_state;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return;  // nobody connected, nobody seated: nothing to tell
  auto record = s.directory.account(accountId);
  if (!record) return accountDeleted(accountId);
  if (record->status == "deleted") return accountDeleted(accountId);
  if (record->status == "temporarily_banned" || record->status == "permanently_banned") return accountBanned(accountId);

  // Taken before the record is replaced, so the comparison below can tell whether the room would
  // see a difference. The account's own connections get the new record either way, but the room
  // hears only of a visible change.
  Json before = account->seat ? occupantJson(*account->seat, account->record, false) : Json();
  account->record = *record;
  s.sendToAccount(*account, {{"t", "account"}, {"account", accountJson(account->record)}});
  if (account->seat && occupantJson(*account->seat, account->record, false) != before) s.broadcastUpdated(*account);
  // Its name or photo at a door.
  for (auto id : account->connections)
    if (Connection* connection = s.connection(id); connection && connection->scope == ScopeKind::Room)
      if (PlaceState* place = s.placeState(connection->scopePlace)) s.refreshDoorway(*place);
}

// A block in either direction counts for both people. If A already blocks B and B now blocks A as
// well, the pair was blocked before and still is, so no frame is sent. The state before must be
// worked out before the cached relations are reloaded, or the two could never differ.
void PresenceHub::blocksChanged(std::string_view a, std::string_view b) {
  auto& s = *m_state;
  std::string first(a), second(b);
  if (first == second) return;
  AccountState* accountA = s.accountState(first);
  AccountState* accountB = s.accountState(second);
  if (!accountA && !accountB) return;
  bool wasBlocked = (accountA && accountA->blocks(second)) || (accountB && accountB->blocks(first));
  // Either account may be unknown to the hub, in which case its half is skipped. The whole set is
  // reloaded, not just this pair.
  for (auto [account, id] : {std::pair{accountA, first}, std::pair{accountB, second}}) {
    if (!account) continue;
    account->blockRelations.clear();
    for (auto& other : s.directory.blockRelations(id)) account->blockRelations.insert(other);
  }
  bool nowBlocked = (accountA && accountA->blocks(second)) || (accountB && accountB->blocks(first));
  if (wasBlocked == nowBlocked) return;

  // Each party's connections, for rooms where the other party sits or stands at the door.
  for (auto [viewer, other] : {std::pair{accountA, accountB}, std::pair{accountB, accountA}}) {
    // Unless the hub knows both accounts, there is nobody to hide from or show to the other.
    if (!viewer || !other) continue;
    const std::string& otherId = other->record.id;
    std::vector<ConnectionId> viewerConnections = viewer->connections;
    for (auto id : viewerConnections) {
      Connection* connection = s.connection(id);
      if (!connection || connection->scope != ScopeKind::Room) continue;
      PlaceState* place = s.placeState(connection->scopePlace);
      bool seatedThere = other->seat && other->seat->placeId == connection->scopePlace;
      bool atTheDoor = std::any_of(place->audience.begin(), place->audience.end(), [&](ConnectionId audienceId) {
        Connection* present = s.connection(audienceId);
        return present && present->accountId == otherId;
      });
      // Connections in rooms where the other person is neither seated nor present need no frame.
      if (!seatedThere && !atTheDoor) continue;
      if (nowBlocked) {
        if (seatedThere) {
          // The other person keeps the seat: this "left" goes to the viewer's connection alone,
          // followed by the hidden seats. Someone who is only at the door has no seat to hide, so
          // the doorway frame below is enough.
          s.send(*connection, {{"t", "left"}, {"id", otherId}, {"reason", "blocked"}});
          s.sendHiddenSeats(*connection, *place);
        }
      } else {
        // A full snapshot makes the other person reappear with everything current.
        s.send(*connection, s.welcome(*connection, *place, false));
      }
      s.sendDoorway(*connection, *place);
    }
  }
}

// The record is refreshed first so that the frame carries the current end and reference of the
// ban. If the directory has no record, the last known one is used.
void PresenceHub::accountBanned(std::string_view accountId) {
  auto& s = *m_state;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return;
  if (auto record = s.directory.account(accountId)) account->record = *record;
  const AccountRecord& record = account->record;
  Json frame = {{"t", "account-banned"}};
  // Only a temporary ban with a known end carries "until"; a client must cope with its absence.
  if (record.status == "temporarily_banned" && record.banUntil) frame["until"] = *record.banUntil;
  if (record.banReference) frame["reference"] = *record.banReference;
  if (!s.config.communityUrl.empty()) frame["discord"] = s.config.communityUrl;
  s.stopAccount(*account, frame, "banned");
}

void PresenceHub::accountDeleted(std::string_view accountId) {
  auto& s = *m_state;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return;
  s.stopAccount(*account, {{"t", "account-deleted"}}, "deleted");
}

// A reset that needs review ends the connections and frees the seat, like a ban. Any other reset
// leaves the person connected and seated, and sends the new profile out.
void PresenceHub::profileReset(std::string_view accountId, ProfileReset reset) {
  auto& s = *m_state;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return;
  if (auto record = s.directory.account(accountId)) account->record = *record;
  if (reset.needsReview) {
    s.stopAccount(*account, {{"t", "profile-reset-required"}, {"account", accountJson(account->record)}},
                  "profile-reset");
    return;
  }
  // The activity is held on the seat, so refreshing the record does not touch it. It has to be
  // stripped before the broadcast below, which would otherwise repeat the old details.
  if (reset.activityCleared && account->seat) account->seat->activity = withoutDetails(account->seat->activity);
  s.sendToAccount(*account, {{"t", "account"}, {"account", accountJson(account->record)}});
  // Always an "updated": the moderator's own view dropped the person and takes them back from it.
  s.broadcastUpdated(*account);
}

// Unlike a ban or a deletion, this does not itself call standUp; it only asks each connection to
// sign in again and closes it.
void PresenceHub::sessionsRevoked(std::string_view accountId) {
  auto& s = *m_state;
  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return;
  std::vector<ConnectionId> open = account->connections;
  for (auto id : open) {
    if (Connection* connection = s.connection(id)) {
      s.send(*connection, {{"t", "auth-required"}});
      s.closeConnection(*connection, CloseCode::Normal);
    }
  }
}

// The frame is serialised once and shared by all open connections, none of which is closed here. A
// negative delay is raised to 0.
void PresenceHub::handOffAll(TimeMs retryAfterMs) {
  auto& s = *m_state;
  std::string text = frameText({{"t", "server-handoff"}, {"retryAfterMs", std::max<TimeMs>(retryAfterMs, 0)}});
  for (auto& [id, connection] : s.connections)
    if (connection.phase == Phase::Open) s.sendText(connection, text);
}

void PresenceHub::beginStop(TimeMs retryAfterMs) {
  handOffAll(retryAfterMs);
  m_state->stopping = true;
}

// Returns false only for an unknown place. Asking for the state the place is already in succeeds
// without sending anything.
bool PresenceHub::setPlaceOpen(std::string_view placeId, bool open) {
  auto& s = *m_state;
  PlaceState* place = s.placeState(placeId);
  if (!place) return false;
  if (place->open == open) return true;
  place->open = open;
  if (!open) {
    // Everyone in the room is sent away at once (no doorway updates on the way out).
    std::string text = frameText({{"t", "room-removed"}, {"roomId", place->place->id}});
    // The audience is emptied before anyone is stood up, so those steps find nobody left in the
    // room to update. A moved-from vector has unspecified contents, hence the clear.
    std::vector<ConnectionId> audience = std::move(place->audience);
    place->audience.clear();
    place->lastDoorway.clear();
    for (auto id : audience) {
      if (Connection* connection = s.connection(id)) {
        s.sendText(*connection, text);
        connection->scope = ScopeKind::None;
        connection->scopePlace.clear();
      }
    }
    // The ids are collected first because standing people up can change seatHolders during the
    // loop.
    std::vector<std::string> seated;
    for (auto& [seat, accountId] : place->seatHolders) seated.push_back(accountId);
    for (auto& accountId : seated) {
      if (AccountState* account = s.accountState(accountId)) {
        s.standUp(*account, "room-closed");
        s.pruneAccount(accountId);
      }
    }
  }
  s.lobbyChanged();
  return true;
}

// An empty version switches the check off. Otherwise the new minimum also applies to connections
// that are already open, not just to later ones.
void PresenceHub::setMinimumClientVersion(std::string version) {
  auto& s = *m_state;
  s.config.minimumClientVersion = std::move(version);
  const std::string& minimum = s.config.minimumClientVersion;
  if (minimum.empty()) return;
  // Gathered first and looked up again below, so that closing a connection cannot upset the walk
  // over the map.
  std::vector<ConnectionId> below;
  for (auto& [id, connection] : s.connections)
    if (connection.phase == Phase::Open && versionBelow(connection.clientVersion, minimum)) below.push_back(id);
  for (auto id : below) {
    if (Connection* connection = s.connection(id)) {
      s.send(*connection, {{"t", "upgrade-required"}, {"minimumVersion", minimum}});
      s.closeConnection(*connection, CloseCode::Normal);
    }
  }
}

void PresenceHub::conversationsChanged(std::string_view accountId) {
  auto& s = *m_state;
  if (AccountState* account = s.accountState(std::string(accountId)))
    s.sendToAccount(*account, {{"t", "conversations-changed"}});
}

// Both people must hold a seat in the same place; merely being present in a room does not count.
// Places are compared by place id, so two places that show the same room are still different.
std::optional<SharedPlace> PresenceHub::sharedPlace(std::string_view a, std::string_view b) const {
  auto& s = *m_state;
  auto first = s.accounts.find(std::string(a));
  auto second = s.accounts.find(std::string(b));
  if (first == s.accounts.end() || second == s.accounts.end()) return std::nullopt;
  const auto& seatA = first->second.seat;
  const auto& seatB = second->second.seat;
  if (!seatA || !seatB || seatA->placeId != seatB->placeId) return std::nullopt;
  const Place* place = s.catalogue.place(seatA->placeId);
  if (!place) return std::nullopt;
  return SharedPlace{place->id, place->name};
}

}  // namespace lanternby::presence
