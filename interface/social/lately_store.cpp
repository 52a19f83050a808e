/*
 * Keeps the entries of one visit to a room, the latest added first, with the keys of the unseen
 * ones and the message that holds the unread divider. beginVisit() empties this state and reloads
 * what was stored for the same visit; after that, add() and the remove methods change the list,
 * write the record and call the listener. One timer waits for the oldest entry to expire. The
 * store also owns the open message menu, whose items call the actions it was given.
 */
#include "lately_store.h"

#include <algorithm>

#include "gestures.h"
#include "common/text.h"
#include "lately_actions.h"

namespace lanternby::social {

using gesture_timing::kLatelyMax;
using gesture_timing::kLatelyRetentionMs;

namespace {

constexpr int kStoredVersion = 2;

}  // namespace

std::string latelyStorageKey(const std::string& accountId, const std::string& roomId) {
  // Encoding turns a colon inside an id into %3A, so the pairs "a:b", "c" and "a", "b:c" get
  // different keys.
  return "lanternby:lately:v1:" + text::encodeUriComponent(accountId) + ":" + text::encodeUriComponent(roomId);
}

LatelyStore::LatelyStore(Platform& platform, LatelyActions actions, std::optional<LatelyPersistence> persistence,
                         UpdateReadiness* readiness)
    : m_platform(platform),
      m_actions(std::move(actions)),
      m_persistence(std::move(persistence)),
      m_readiness(readiness),
      m_panel(platform),
      m_feed(platform),
      m_timers(platform.scheduler) {
  if (m_persistence && !m_persistence->storage) m_persistence->storage = &platform.storage;
  if (m_persistence && !m_persistence->storage->available()) m_persistenceOn = false;
  m_visibility = platform.dom.listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) {
    if (m_platform.dom.documentHidden()) return;
    refreshAges();
    // Restart the cadence from now, so a window shown again ticks 30 s after this refresh.
    m_timers.cancel(m_ages);
    m_ages = m_timers.every(kLatelyAgeRefreshMs, [this] {
      if (!m_platform.dom.documentHidden()) refreshAges();
    });
  });
  m_ages = m_timers.every(kLatelyAgeRefreshMs, [this] {
    if (!m_platform.dom.documentHidden()) refreshAges();
  });
}

LatelyStore::~LatelyStore() {
  // The token goes first, so a posted task that runs later finds it expired and leaves the store
  // alone. Destroying the menu closes it without calling back.
  m_alive.reset();
  m_menu.reset();
  m_visibility.reset();
  m_timers.clear();
  m_listener = nullptr;
}

void LatelyStore::keepFor(const std::string& accountId, const std::string& roomId) {
  if (accountId.empty() || (m_persistence && m_persistence->accountId == accountId)) return;
  if (!m_persistence) {
    m_persistence = LatelyPersistence{accountId, roomId};
    m_persistence->storage = &m_platform.storage;
    m_persistenceOn = m_persistence->storage->available();
  }
  m_persistence->accountId = accountId;
  m_persistence->roomId = roomId;
}

double LatelyStore::now() {
  if (m_persistence && m_persistence->now) return m_persistence->now();
  return m_platform.clock.nowMs();
}

void LatelyStore::notify() {
  if (m_listener) m_listener();
}

bool LatelyStore::passes(const LatelyEntry& entry) const {
  return (!m_entryFilter || m_entryFilter(entry)) && (!m_attentionFilter || m_attentionFilter(entry));
}

// ---------------------------------------------------------------- visits and persistence

void LatelyStore::beginVisit(std::optional<double> since) {
  // Calling again with the current start changes nothing. Another start empties the memory and
  // then takes back the stored record if it belongs to that start; without a start, persist() sees
  // an empty list and removes the record.
  if (since == m_visit) return;
  dismissActions();
  m_visit = since;
  m_entries.clear();
  m_unseen.clear();
  m_markerId.reset();
  if (!since)
    persist();  // nothing to keep: the record goes
  else
    restore();
  scheduleExpiry();
  notify();
}

void LatelyStore::persist() {
  if (!m_persistence || !m_persistenceOn) return;
  KeyValueStore& storage = *m_persistence->storage;
  std::string key = latelyStorageKey(m_persistence->accountId, m_persistence->roomId);
  if (m_entries.empty() || !m_visit) {
    storage.remove(key);
    return;
  }
  Json entries = Json::array();
  for (const LatelyEntry& entry : m_entries) entries.push_back(latelyEntryToJson(entry));
  Json unseen = Json::array();
  for (const std::string& k : m_unseen) unseen.push_back(k);
  storage.set(
      key, writeJson(Json{
               {"version", kStoredVersion}, {"visitStartedAt", *m_visit}, {"entries", entries}, {"unseen", unseen}}));
}

void LatelyStore::restore() {
  if (!m_persistence || !m_persistenceOn || !m_visit) return;
  KeyValueStore& storage = *m_persistence->storage;
  std::string key = latelyStorageKey(m_persistence->accountId, m_persistence->roomId);
  std::optional<std::string> stored = storage.get(key);
  if (!stored) return;
  std::optional<Json> record = parseJson(*stored);
  auto refuse = [&] { storage.remove(key); };
  if (!record || !record->is_object()) return refuse();
  auto version = record->find("version");
  auto visit = record->find("visitStartedAt");
  auto entries = record->find("entries");
  if (version == record->end() || !version->is_number() || version->get<double>() != kStoredVersion) return refuse();
  // A record belongs to one visit: unless its start matches exactly, it is removed and the visit
  // begins empty.
  if (visit == record->end() || !visit->is_number() || visit->get<double>() != *m_visit) return refuse();
  if (entries == record->end() || !entries->is_array()) return refuse();
  double t = now();
  for (const Json& value : *entries)
    if (std::optional<LatelyEntry> entry = latelyEntryFromJson(value, t)) m_entries.push_back(std::move(*entry));
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const LatelyEntry& a, const LatelyEntry& b) { return latelyAt(a) > latelyAt(b); });
  // The limit is applied before the keys are collected, so the unseen marks of dropped entries are
  // not taken over.
  enforceLimit();
  std::set<std::string> kept;
  for (const LatelyEntry& entry : m_entries) kept.insert(latelyKey(entry));
  if (auto unseen = record->find("unseen"); unseen != record->end() && unseen->is_array())
    for (const Json& k : *unseen)
      if (k.is_string() && kept.count(k.get<std::string>())) m_unseen.insert(k.get<std::string>());
}

// ---------------------------------------------------------------- entries

void LatelyStore::add(LatelyEntry entry, bool drawsAttention) {
  forgetExpired();
  double t = now();
  std::visit(
      [t](auto& e) {
        // A time that is 0, negative or not finite becomes now. Expiry counts from this value, not
        // from at.
        if (!std::isfinite(e.rememberedAt) || e.rememberedAt <= 0) e.rememberedAt = t;
      },
      entry);
  bool attention = false;
  if (const auto* message = std::get_if<LatelyMessage>(&entry))
    attention = !message->mine;
  else
    attention = std::get<LatelyGesture>(entry).personal;
  std::string key = latelyKey(entry);
  // The key goes in before enforceLimit(), which may drop this very entry and then has to take its
  // mark along.
  if (drawsAttention && attention && passes(entry)) m_unseen.insert(key);
  m_entries.insert(m_entries.begin(), std::move(entry));
  enforceLimit();
  persist();
  scheduleExpiry();
  notify();
}

void LatelyStore::enforceLimit() {
  // Gestures go before messages, starting from the back of the list; a message goes only when no
  // gesture is left. With 100 messages held, a new gesture is the only one and is itself dropped.
  while (m_entries.size() > kLatelyMax) {
    auto oldest =
        std::find_if(m_entries.rbegin(), m_entries.rend(), [](const LatelyEntry& e) { return !isLatelyMessage(e); });
    // base() points one past the element a reverse iterator names, so prev() leads back to that
    // element.
    auto victim = oldest != m_entries.rend() ? std::prev(oldest.base()) : std::prev(m_entries.end());
    m_unseen.erase(latelyKey(*victim));
    if (const auto* message = std::get_if<LatelyMessage>(&*victim); message && m_markerId == message->id)
      m_markerId.reset();
    m_entries.erase(victim);
  }
}

bool LatelyStore::dropExpired() {
  // An entry goes once its full retention has passed, the same bound latelyEntryFromJson() uses,
  // so a reload does not bring it back.
  double cutoff = now() - kLatelyRetentionMs;
  std::size_t before = m_entries.size();
  removeWhere([cutoff](const LatelyEntry& e) {
    double remembered = latelyRememberedAt(e);
    return (std::isfinite(remembered) ? remembered : latelyAt(e)) <= cutoff;
  });
  return m_entries.size() != before;
}

void LatelyStore::forgetExpired() {
  if (dropExpired()) persist();
}

void LatelyStore::scheduleExpiry() {
  m_timers.cancel(m_expiry);
  m_expiry = 0;
  if (m_entries.empty()) return;
  double oldest = latelyRememberedAt(m_entries.front());
  for (const LatelyEntry& e : m_entries) oldest = std::min(oldest, latelyRememberedAt(e));
  // The wait ends 1 ms after the oldest entry expires: remembered at 1000 with now at 3600500, it
  // is 1000 + 3600000 - 3600500 + 1 = 501 ms. An overdue entry would give zero or less, hence the
  // floor of 1.
  double delay = std::max(1.0, oldest + kLatelyRetentionMs - now() + 1);
  m_expiry = m_timers.after(delay, [this] {
    m_expiry = 0;
    if (dropExpired()) {
      persist();
      notify();
    }
    // Sets the timer for the next oldest entry. The remove methods do not touch it, so it may fire
    // with nothing to drop and is simply set anew.
    scheduleExpiry();
  });
}

void LatelyStore::removeWhere(const std::function<bool(const LatelyEntry&)>& gone) {
  std::erase_if(m_entries, [&](const LatelyEntry& e) {
    if (!gone(e)) return false;
    // The mark and the divider go with the entry, so neither refers to something no longer held.
    m_unseen.erase(latelyKey(e));
    if (const auto* message = std::get_if<LatelyMessage>(&e); message && m_markerId == message->id) m_markerId.reset();
    return true;
  });
}

void LatelyStore::removeMessage(const std::string& id) {
  removeWhere([&](const LatelyEntry& e) {
    const auto* message = std::get_if<LatelyMessage>(&e);
    return message && message->id == id;
  });
  persist();
  notify();
}

void LatelyStore::removeFrom(const std::string& personId) {
  removeWhere([&](const LatelyEntry& e) {
    const std::string* from = latelyFromId(e);
    return from && *from == personId;
  });
  persist();
  notify();
}

void LatelyStore::removeGesturesFrom(const std::string& personId) {
  removeWhere([&](const LatelyEntry& e) {
    const std::string* from = latelyFromId(e);
    return !isLatelyMessage(e) && from && *from == personId;
  });
  persist();
  notify();
}

void LatelyStore::setFilter(Filter entryFilter, Filter attentionFilter) {
  m_entryFilter = std::move(entryFilter);
  m_attentionFilter = std::move(attentionFilter);
  std::size_t before = m_unseen.size();
  // Entries that fail stay in the list and lose only their unseen mark; a wider filter later does
  // not bring it back.
  for (const LatelyEntry& e : m_entries)
    if (!passes(e)) m_unseen.erase(latelyKey(e));
  if (m_unseen.size() != before) persist();
  notify();
}

// ---------------------------------------------------------------- seen and unseen

bool LatelyStore::hasUnseen() {
  forgetExpired();
  return !m_unseen.empty();
}

std::optional<std::string> LatelyStore::firstUnseenMessageId() const {
  // New entries go to the front, so the walk from the back finds the oldest unseen message.
  // Gestures are passed over, so the result can be empty while hasUnseen() is true.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (const auto* message = std::get_if<LatelyMessage>(&*it); message && m_unseen.count(latelyKey(*it)))
      return message->id;
  return std::nullopt;
}

void LatelyStore::holdUnseenMarker() {
  std::optional<std::string> first = firstUnseenMessageId();
  if (first == m_markerId) return;
  m_markerId = first;
  notify();
}

void LatelyStore::markSeen(bool retainUnreadBoundary) {
  // Read before m_unseen is cleared, because the search depends on it.
  std::optional<std::string> marker = retainUnreadBoundary ? firstUnseenMessageId() : std::nullopt;
  if (retainUnreadBoundary && !marker) marker = m_markerId;  // nothing new: the divider stays where it was
  if (m_unseen.empty() && marker == m_markerId) return;
  m_unseen.clear();
  m_markerId = marker;
  persist();
  notify();
}

void LatelyStore::dismissActions(bool refocus) {
  if (!m_menu) return;
  // m_menu is emptied before closing, so a handler that runs during close() finds no menu.
  std::unique_ptr<LatelyActionsMenu> menu = std::move(m_menu);
  menu->close(refocus);
}

void LatelyStore::openActions(const LatelyMessage& message, ui::Element button) {
  // A menu that closed itself but is not freed yet does not count, so the click opens a new one.
  bool same = m_menu && !m_menu->closed() && m_menu->button() == button;
  dismissActions();
  if (same) return;  // a second click on the same button closes the menu
  LatelyActionsMenu::Items items;
  // The actions keep their own copy, since the entry may be removed while the menu is open.
  LatelyMessage copy = message;
  if (m_actions.onReport) items.push_back({"Report message…", [this, copy] { m_actions.onReport(copy); }, false});
  if (m_actions.onBlock)
    items.push_back({"Block " + message.from + "…", [this, copy] { m_actions.onBlock(copy); }, false});
  if (m_actions.canBan && m_actions.onBan)
    items.push_back({"Ban " + message.from + " permanently…", [this, copy] { m_actions.onBan(copy); }, true});
  // The callback is made before the menu exists, so it reads the menu's address from this shared
  // cell, filled in after construction.
  auto closed = std::make_shared<LatelyActionsMenu*>(nullptr);
  m_menu =
      std::make_unique<LatelyActionsMenu>(m_platform, m_readiness, message, button, std::move(items), [this, closed] {
        // The menu closed itself inside one of its own handlers: free it after this event.
        m_platform.scheduler.postTask([this, closed, alive = std::weak_ptr<bool>(m_alive)] {
          if (!alive.expired() && m_menu.get() == *closed) m_menu.reset();
        });
      });
  *closed = m_menu.get();
}

}  // namespace lanternby::social
