/*
 * Keeps the signed-in account's mutes in memory, in step with the service, and turns them into
 * effects on a room. Requests are answered later, so m_revision rises with each change and each
 * load sent, and a load whose number is out of date is answered from the map instead of
 * overwriting it. m_loadedFor names the account the map belongs to, and adopt() empties the map
 * when another takes over. Changes end in changed(), which lets watchers such as a bound room read
 * the store again.
 */
#include "personal_mutes.h"

#include <algorithm>

#include "interface/core/api/json_fields.h"
#include "common/text.h"
#include "interface/people/public_profile.h"

namespace lanternby {

namespace jf = json_fields;

// Accepts a record whole or not at all. The name needs 1 to 80 code points, and at least one of
// the two kinds must be muted: hideFromRoomConversation alone has nothing to act on.
std::optional<PersonalMute> readPersonalMute(const Json& value, const std::function<bool(std::string_view)>& isDate) {
  if (!value.is_object()) return std::nullopt;
  auto id = jf::text(value, "id");
  auto name = jf::text(value, "name");
  auto reactions = jf::boolean(value, "reactions");
  auto roomMessages = jf::boolean(value, "roomMessages");
  auto hide = jf::boolean(value, "hideFromRoomConversation");
  auto created = jf::text(value, "createdAt");
  auto updated = jf::text(value, "updatedAt");
  if (!id || !isAccountId(*id) || !name || !reactions || !roomMessages || !hide || !created || !updated)
    return std::nullopt;
  std::size_t length = text::codePointCount(*name);
  if (length < 1 || length > 80 || !(*reactions || *roomMessages) || !isDate(*created) || !isDate(*updated))
    return std::nullopt;
  return PersonalMute{*id, *name, *reactions, *roomMessages, *hide, *created, *updated};
}

// A mute of roomMessages without hiding gives {false, true, false} for RoomMessages: no bubble,
// still in the chat, no attention. Reactions of the same person give three times true, as does a
// null mute.
MuteEffect muteEffect(const PersonalMute* mute, MuteChannel channel) {
  bool muted = mute && (channel == MuteChannel::Reactions ? mute->reactions : mute->roomMessages);
  return MuteEffect{!muted, !muted || !mute->hideFromRoomConversation, !muted};
}

PersonalMutes::PersonalMutes(Platform& platform, ApiClient& api, std::function<std::optional<std::string>()> accountId)
    : m_platform(platform), m_api(api), m_accountId(std::move(accountId)) {}

// The pointer leads into the map, so it must not be kept across a change of the store.
const PersonalMute* PersonalMutes::get(std::string_view personId) const {
  auto found = m_mutes.find(std::string(personId));
  return found == m_mutes.end() ? nullptr : &found->second;
}

PersonalMutes::Mutes PersonalMutes::values() const {
  Mutes all;
  for (const auto& [id, mute] : m_mutes) all.push_back(mute);
  // The times are compared as text; equal ones keep the map's order by id.
  std::stable_sort(all.begin(), all.end(),
                   [](const PersonalMute& a, const PersonalMute& b) { return a.updatedAt > b.updatedAt; });
  return all;
}

Registration PersonalMutes::watch(std::function<void()> listener) {
  int key = ++m_nextListener;
  m_listeners[key] = std::move(listener);
  return Registration([this, key, alive = m_liveness.token()] {
    if (alive.isAlive()) m_listeners.erase(key);
  });
}

// Walks a copy of the keys, as a listener may add or end subscriptions. One ended meanwhile is
// skipped, and one added now is first called at the next change.
void PersonalMutes::changed() {
  std::vector<int> keys;
  for (const auto& [key, listener] : m_listeners) keys.push_back(key);
  for (int key : keys) {
    auto found = m_listeners.find(key);
    if (found == m_listeners.end()) continue;
    auto listener = found->second;  // a listener may end its own subscription
    listener();
  }
}

void PersonalMutes::adopt(const std::optional<std::string>& account) {
  if (m_loadedFor == account) return;
  // Nothing is held, so there is nothing to clear or announce, and a load in flight keeps its
  // revision.
  if (!m_loadedFor && m_mutes.empty()) return;
  ++m_revision;
  m_mutes.clear();
  m_loadedFor.reset();
  m_pending.reset();
  changed();
}

void PersonalMutes::load(bool force, std::function<void(Result<Mutes>)> done) {
  auto account = m_accountId();
  if (!account) {
    adopt(std::nullopt);
    return done(Mutes{});
  }
  if (!force && m_loadedFor == account) return done(values());
  if (!force && m_pending && m_pending->account == *account) {
    m_pending->waiting.push_back(std::move(done));
    return;
  }
  adopt(account);
  // The load takes a number too, so that a forced reload overtakes an earlier one: the first holds
  // 1, the second 2, and the first answer finds 1 out of date.
  std::uint64_t revision = ++m_revision;
  auto pending = std::make_shared<PendingLoad>(PendingLoad{*account, {std::move(done)}});
  m_pending = pending;
  m_api.mutes([this, alive = m_liveness.token(), pending, revision](Result<Json> body) {
    if (!alive.isAlive()) return;
    // Let go before the waiters are called: a load started by one of them must not join the list
    // being walked. A newer load's entry is left alone.
    if (m_pending == pending) m_pending.reset();
    auto finish = [&](Result<Mutes> result) {
      for (auto& waiting : pending->waiting) waiting(result);
    };
    if (!body) return finish(body.error());
    const Json* list = jf::member(*body, "mutes");
    if (!list || !list->is_array()) return finish(makeError(mute_errors::kInvalidMutes));
    // Read into a map of its own, so one invalid entry leaves the held mutes untouched.
    std::map<std::string, PersonalMute> read;
    auto isDate = [this](std::string_view text) { return m_platform.intl.parseDate(text).has_value(); };
    for (const Json& entry : *list) {
      auto mute = readPersonalMute(entry, isDate);
      if (!mute) return finish(makeError(mute_errors::kInvalidMutes));
      read[mute->id] = std::move(*mute);
    }
    // Overtaken by a change or another account: what is held now is newer.
    if (m_accountId() != pending->account || m_revision != revision) return finish(values());
    m_mutes = std::move(read);
    m_loadedFor = pending->account;
    changed();
    finish(values());
  });
}

void PersonalMutes::save(const std::string& personId, MuteSettings settings,
                         std::function<void(Result<PersonalMute>)> done) {
  if (!settings.reactions && !settings.roomMessages) return done(makeError(mute_errors::kInvalidMute));
  auto account = m_accountId();
  if (!account) return done(makeError(mute_errors::kUnauthorized));
  adopt(account);
  Json body = {{"reactions", settings.reactions},
               {"roomMessages", settings.roomMessages},
               {"hideFromRoomConversation", settings.hideFromRoomConversation}};
  m_api.mute(personId, body,
             [this, alive = m_liveness.token(), personId, account, done = std::move(done)](Result<Json> answer) {
               if (!alive.isAlive()) return;
               if (!answer) return done(answer.error());
               const Json* record = jf::member(*answer, "mute");
               auto isDate = [this](std::string_view text) { return m_platform.intl.parseDate(text).has_value(); };
               auto mute = record ? readPersonalMute(*record, isDate) : std::nullopt;
               if (!mute || !text::equalsIgnoringAsciiCase(mute->id, personId))
                 return done(makeError(mute_errors::kInvalidMute));
               if (m_accountId() != account) return done(makeError(mute_errors::kAccountChanged));
               // Makes a load still in flight drop its list, which may have been read before this
               // mute was stored.
               ++m_revision;
               m_mutes[mute->id] = *mute;
               m_loadedFor = account;
               changed();
               done(*mute);
             });
}

// If the account changed meanwhile, the caller still gets a success, but the map, now another
// account's, is not touched.
void PersonalMutes::remove(const std::string& personId, std::function<void(Result<void>)> done) {
  auto account = m_accountId();
  if (!account) return done(makeError(mute_errors::kUnauthorized));
  m_api.unmute(personId,
               [this, alive = m_liveness.token(), personId, account, done = std::move(done)](Result<Json> answer) {
                 if (!alive.isAlive()) return;
                 if (!answer) return done(answer.error());
                 if (m_accountId() == account) {
                   ++m_revision;
                   m_mutes.erase(personId);
                   m_loadedFor = account;
                   changed();
                 }
                 done({});
               });
}

// Sends nothing. The revision rises even when no such mute is held, so a load in flight cannot
// bring it back.
void PersonalMutes::discard(const std::string& personId) {
  ++m_revision;
  if (m_mutes.erase(personId)) changed();
}

// The store is held by reference and must outlive the binding and the filter. The filter looks the
// mute up when called, yet is handed over again after each change so that the room can apply it
// anew. Nothing here restores what was cleared once a mute is lifted.
Registration bindMutesToRoom(PersonalMutes& store, RoomMuteHooks hooks) {
  auto apply = [&store, hooks] {
    if (hooks.setConversationFilter) {
      hooks.setConversationFilter([&store](const std::string& personId, MuteChannel channel) {
        return muteEffect(store.get(personId), channel);
      });
    }
    for (const PersonalMute& mute : store.values()) {
      if (mute.reactions && hooks.clearReactionsFrom) hooks.clearReactionsFrom(mute.id);
      if (mute.roomMessages && hooks.clearMessagesFrom) hooks.clearMessagesFrom(mute.id);
    }
  };
  apply();
  return store.watch(apply);
}

}  // namespace lanternby
