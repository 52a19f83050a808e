// LatelyStore: the room's short memory of the current visit — gestures sent to the user or to the
// room, and the room's speech. At most 100 entries, each for an hour; what the user has not seen
// yet is marked; a reload while still seated restores it (under
// "lanternby:lately:v1:{account id}:{room id}"); standing up forgets it. It renders as the Lately
// panel (newest first) and as the room feed of the conversation window (oldest first, grouped,
// with a "new" divider), and each message row has a "···" menu with report, block and ban.
//
//   LatelyStore lately(platform, actions, LatelyPersistence{accountId, placeId}, &readiness);
//   lately.watch([&] { topBar.setLatelyDot(lately.hasUnseen()); });
//   lately.beginVisit(you.since);
//   lately.add(LatelyMessage{...});
//   panelSlot.append(lately.render());
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "lately_entries.h"

namespace lanternby::social {

inline constexpr double kLatelyAgeRefreshMs = 30000;
inline constexpr double kLatelyGroupMs = 300000;
inline constexpr char kLatelySmallScreen[] = "(max-width: 700px), (pointer: coarse) and (max-width: 1024px)";

struct LatelyActions {
  bool canBan = false;
  // context: "room" in the panel, "conversation" in the feed.
  std::function<void(const LatelyMessage&, const std::string& context)> onProfile = {};
  std::function<void(const LatelyMessage&)> onReport = {}, onBlock = {}, onBan = {};
};

struct LatelyPersistence {
  std::string accountId;
  std::string roomId;
  std::function<double()> now = {};  // the local clock by default
  KeyValueStore* storage = nullptr;  // the window's by default
};

std::string latelyStorageKey(const std::string& accountId, const std::string& roomId);

class LatelyActionsMenu;

class LatelyStore {
 public:
  using Filter = std::function<bool(const LatelyEntry&)>;

  LatelyStore(Platform& platform, LatelyActions actions, std::optional<LatelyPersistence> persistence,
              UpdateReadiness* readiness = nullptr);
  ~LatelyStore();
  LatelyStore(const LatelyStore&) = delete;
  LatelyStore& operator=(const LatelyStore&) = delete;

  // since: the user's sitting began then; nothing: the user is not seated.
  void beginVisit(std::optional<double> since);
  void watch(std::function<void()> listener) { m_listener = std::move(listener); }
  // Keeps the visit under this account from now on (an account known only after the store was made).
  void keepFor(const std::string& accountId, const std::string& roomId);
  // The message actions, when the neighbours that perform them arrive after the store.
  void setActions(LatelyActions actions) { m_actions = std::move(actions); }
  void add(LatelyEntry entry, bool drawsAttention = true);
  void setFilter(Filter entryFilter, Filter attentionFilter);
  void removeMessage(const std::string& id);
  void removeFrom(const std::string& personId);
  void removeGesturesFrom(const std::string& personId);
  bool hasUnseen();
  void markSeen(bool retainUnreadBoundary = false);
  std::optional<std::string> firstUnseenMessageId() const;
  void holdUnseenMarker();
  void dismissActions(bool refocus = false);

  // Builds the panel (or the feed) again; the new element takes the old one's place in the page.
  ui::Element render(std::optional<std::string> focusId = std::nullopt);
  ui::Element renderConversationFeed(std::optional<std::string> focusId = std::nullopt);

  // Newest first.
  const std::vector<LatelyEntry>& entries() const { return m_entries; }
  bool isUnseen(const LatelyEntry& entry) const { return m_unseen.count(latelyKey(entry)) != 0; }
  std::optional<std::string> markerId() const { return m_markerId; }

 private:
  double now();
  void forgetExpired();
  bool dropExpired();
  void enforceLimit();
  void scheduleExpiry();
  void persist();
  void restore();
  void notify();
  void removeWhere(const std::function<bool(const LatelyEntry&)>& gone);
  std::vector<const LatelyEntry*> visibleEntries() const;
  bool passes(const LatelyEntry& entry) const;
  ui::Element buildRow(ui::Region& region, const LatelyEntry& entry, const std::string& context,
                       const std::optional<std::string>& focusId, bool continuation);
  void refreshAges();
  void openActions(const LatelyMessage& message, ui::Element button);

  Platform& m_platform;
  LatelyActions m_actions;
  std::optional<LatelyPersistence> m_persistence;
  UpdateReadiness* m_readiness;
  std::function<void()> m_listener;

  std::vector<LatelyEntry> m_entries;
  std::set<std::string> m_unseen;
  std::optional<std::string> m_markerId;
  std::optional<double> m_visit = 0.0;  // 0 until told
  Filter m_entryFilter, m_attentionFilter;
  bool m_persistenceOn = true;

  ui::Region m_panel, m_feed;
  ui::Timers m_timers;
  ui::Timers::Key m_expiry = 0, m_ages = 0;
  Registration m_visibility;
  std::unique_ptr<LatelyActionsMenu> m_menu;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby::social
