// A moderator's room removal: the person stands up, is sent back to the lobby and may not
// enter that place again for a while.

#include "service/presence/hub_state.h"

#include <algorithm>

namespace lanternby::presence {

// Deletes a lapsed entry when it finds one, so a mere question can change the map and the lobby.
// An entry whose end equals the present time has lapsed.
bool PresenceHub::State::removedFrom(const std::string& accountId, const std::string& placeId) {
  auto it = removals.find({accountId, placeId});
  if (it == removals.end()) return false;
  if (it->second > now()) return true;
  removals.erase(it);
  lobbyChanged();
  return false;
}

// Gives the same answer as removedFrom but leaves a lapsed entry in place, so it can be const.
bool PresenceHub::State::removalActive(const std::string& accountId, const std::string& placeId) const {
  auto it = removals.find({accountId, placeId});
  return it != removals.end() && it->second > now();
}

// Keys sort by account, then place, and the empty string sorts before any place id, so lower_bound
// lands on the account's first entry if it has one. Lapsed entries count until they are erased.
bool PresenceHub::State::hasRemoval(const std::string& accountId) const {
  auto it = removals.lower_bound({accountId, std::string()});
  return it != removals.end() && it->first.first == accountId;
}

void PresenceHub::State::expireRemovals() {
  if (std::erase_if(removals, [&](const auto& entry) { return entry.second <= now(); }) > 0) lobbyChanged();
}

std::optional<std::string> PresenceHub::removeFromRoom(std::string_view accountId, std::string_view moderatorId) {
  auto& s = *m_state;
  // Where the person sits, else where the moderator is.
  std::optional<std::string> placeId;
  if (AccountState* account = s.accountState(std::string(accountId)); account && account->seat)
    placeId = account->seat->placeId;
  if (AccountState* moderator = s.accountState(std::string(moderatorId)); !placeId && moderator) {
    // There is no early exit: with connections in p1 and then p2, p2 is chosen.
    for (auto id : moderator->connections)
      if (Connection* connection = s.connection(id); connection && connection->scope == ScopeKind::Room)
        placeId = connection->scopePlace;
  }
  if (!placeId) return std::nullopt;
  // Recorded even when the person has no account state here. It overwrites any earlier end time,
  // whereas restoreRemoval keeps the later one.
  s.removals[{std::string(accountId), *placeId}] = s.now() + s.config.roomRemovalMs;
  s.lobbyChanged();  // the place reads as full for them

  AccountState* account = s.accountState(std::string(accountId));
  if (!account) return placeId;
  if (account->seat && account->seat->placeId == *placeId) s.standUp(*account, "removed");
  Json refusal = {{"t", "error"}, {"reason", "room-closed"}, {"roomId", *placeId}};
  const PlaceState* suggestion = s.recommendedPlace();
  if (suggestion && suggestion->place->id != *placeId) refusal["suggestedRoomId"] = suggestion->place->id;
  // Looping over a copy keeps the iteration valid even if the account's connection list changes on
  // the way.
  std::vector<ConnectionId> open = account->connections;
  for (auto id : open) {
    Connection* connection = s.connection(id);
    if (!connection || connection->scope != ScopeKind::Room || connection->scopePlace != *placeId) continue;
    s.send(*connection, refusal);
    s.leaveScope(*connection);
  }
  s.pruneAccount(std::string(accountId));
  return placeId;
}

// Can lengthen a removal but never shorten it: with an end of 5000 on record, restoring 4000 keeps
// 5000. One that is already over is ignored.
void PresenceHub::restoreRemoval(std::string_view accountId, std::string_view placeId, TimeMs untilMs) {
  auto& s = *m_state;
  if (untilMs <= s.now()) return;
  TimeMs& until = s.removals[{std::string(accountId), std::string(placeId)}];
  until = std::max(until, untilMs);
  s.lobbyChanged();
}

TimeMs PresenceHub::roomRemovalMs() const { return m_state->config.roomRemovalMs; }

}  // namespace lanternby::presence
