// What seated people do in a room: their activity, presence and screen, gestures and room
// messages, with the cooldowns that pace them.
#include "service/presence/hub_state.h"
#include "service/presence/wire.h"

namespace lanternby::presence {

PlaceCooldowns& PresenceHub::State::cooldownsOf(AccountState& account, const std::string& placeId) {
  return account.cooldowns[placeId];
}

// A person who leaves a room takes the cooldowns of gestures sent to them along (the clients
// drop theirs too).
void PresenceHub::State::dropCooldownsTowards(const std::string& personId, const std::string& placeId) {
  for (auto& [id, account] : accounts) {
    auto it = account.cooldowns.find(placeId);
    if (it == account.cooldowns.end()) continue;
    std::erase_if(it->second.reactions, [&](auto& entry) { return entry.first.first == personId; });
  }
}

// Activity, presence and watching frames from someone not seated in the connection's room, or
// with an invalid record, are ignored: the client has no answer to wait for.
void PresenceHub::State::setActivity(Connection& connection, const frame::SetActivity& request) {
  AccountState& account = *accountState(connection.accountId);
  Occupancy* seat = seatIn(account, connection);
  if (!seat || !request.activity || *request.activity == seat->activity) return;
  seat->activity = *request.activity;
  std::string text = frameText({{"t", "activity"}, {"id", account.record.id}, {"activity", toJson(seat->activity)}});
  fanOut(*placeState(seat->placeId), {&text, nullptr, account.record.id, {}, std::nullopt, false});
}

void PresenceHub::State::setPresence(Connection& connection, const frame::SetPresence& request) {
  AccountState& account = *accountState(connection.accountId);
  Occupancy* seat = seatIn(account, connection);
  if (!seat || !request.state) return;
  seat->pausedByService = false;
  if (*request.state == seat->presence) return;
  seat->presence = *request.state;
  std::string text =
      frameText({{"t", "presence"}, {"id", account.record.id}, {"state", presenceStateName(seat->presence)}});
  fanOut(*placeState(seat->placeId), {&text, nullptr, account.record.id, {}, std::nullopt, false});
}

void PresenceHub::State::setWatching(Connection& connection, const frame::SetWatching& request) {
  AccountState& account = *accountState(connection.accountId);
  Occupancy* seat = seatIn(account, connection);
  if (!seat || !request.valid) return;
  std::optional<Watching> watching = request.watching;
  // A position sampled "in the future" would make every viewer jump ahead.
  if (watching && watching->sampledAt > static_cast<double>(now())) watching->sampledAt = static_cast<double>(now());
  if (!watching && !seat->watching) return;
  seat->watching = watching;
  std::string text = frameText(
      {{"t", "watching"}, {"id", account.record.id}, {"watching", watching ? toJson(*watching) : Json(nullptr)}});
  // The sender knows what it shares; everyone else, its other windows included, is told.
  fanOut(*placeState(seat->placeId), {&text, nullptr, account.record.id, {}, connection.id, false});
}

void PresenceHub::State::react(Connection& connection, const frame::React& request) {
  AccountState& account = *accountState(connection.accountId);
  const std::string& me = account.record.id;
  TimeMs at = now();
  auto refuse = [&](const Cooldown& window) {
    send(connection, {{"t", "react-throttled"},
                      {"to", request.to ? Json(*request.to) : Json(nullptr)},
                      {"kind", request.kind},
                      {"startedAt", window.startedAt},
                      {"until", window.until}});
  };
  // Any refusal other than a cooldown gets an empty window: it ends the client's "Sending…"
  // without showing a cooldown.
  const Cooldown none{at, at};

  Occupancy* seat = seatIn(account, connection);
  if (!seat || !request.toValid) return refuse(none);
  PlaceState& place = *placeState(seat->placeId);
  const std::string& kind = request.kind;
  TimeMs length;
  if (!request.to) {
    if (kind != "hello" && kind != "bye") return refuse(none);
    length = config.roomGestureCooldownMs;
  } else {
    if (kind != "hello" && kind != "love" && kind != "keep") return refuse(none);
    const std::string& to = *request.to;
    AccountState* recipient = accountState(to);
    bool present = recipient && recipient->seat && recipient->seat->placeId == place.place->id;
    if (to == me || !present || account.blocks(to)) return refuse(none);
    length = config.gestureCooldownMs;
  }

  Cooldown& window = cooldownsOf(account, place.place->id).reactions[{request.to.value_or(""), kind}];
  if (window.live(at)) return refuse(window);
  window = {at, at + length};

  Json reacted = {{"t", "reacted"}, {"fromId", me}, {"from", shownName(account.record)}};
  if (account.record.avatarUrl && !account.record.avatarUrl->empty())
    reacted["fromAvatarUrl"] = *account.record.avatarUrl;
  reacted["to"] = request.to ? Json(*request.to) : Json(nullptr);
  reacted["kind"] = kind;
  std::string text = frameText(reacted);
  reacted["cooldown"] = {{"startedAt", window.startedAt}, {"until", window.until}};
  std::string own = frameText(reacted);
  fanOut(place, {&text, &own, me, request.to.value_or(""), std::nullopt, false});
}

void PresenceHub::State::roomMessage(Connection& connection, const frame::RoomMessage& request) {
  AccountState& account = *accountState(connection.accountId);
  const std::string& me = account.record.id;
  Occupancy* seat = seatIn(account, connection);
  if (!seat) return send(connection, {{"t", "room-message-rejected"}, {"reason", "not-seated"}});
  if (!request.text) return send(connection, {{"t", "room-message-rejected"}, {"reason", "invalid-message"}});
  TimeMs at = now();
  if (account.record.roomMessagesMutedUntilMs && *account.record.roomMessagesMutedUntilMs > at)
    return send(connection, {{"t", "room-message-muted"}});
  PlaceState& place = *placeState(seat->placeId);
  Cooldown& window = cooldownsOf(account, place.place->id).message;
  if (window.live(at))
    return send(connection,
                {{"t", "room-message-throttled"}, {"startedAt", window.startedAt}, {"until", window.until}});
  window = {at, at + config.roomMessageCooldownMs};

  RoomMessageRecord record{randomUuid(), place.place->id, me, *request.text, at};
  Json message = {{"t", "room-message"}, {"id", record.id}, {"fromId", me}, {"from", shownName(account.record)}};
  if (account.record.avatarUrl && !account.record.avatarUrl->empty())
    message["fromAvatarUrl"] = *account.record.avatarUrl;
  message["text"] = record.text;
  message["at"] = at;
  std::string text = frameText(message);
  // The sender's own connections get the echo: it ends their "Sending…".
  fanOut(place, {&text, nullptr, me, {}, std::nullopt, false});
  directory.recordRoomMessage(record);
}

}  // namespace lanternby::presence
