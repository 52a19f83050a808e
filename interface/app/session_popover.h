// SessionPopover: "Your session", opened from the top bar's session chip while the user sits in a
// room. There the user switches between the five activities, edits the plan of work and study or
// the title of reading and writing, and says whether they are here or away. Away covers the room
// with a quiet overlay until the user comes back.
//
//   SessionPopover popover(platform, {.root = stage, .topBar = bar, .store = intentions,
//                                     .self = [this] { return ownPortrait(); },
//                                     .onActivityDetail = [this](const Activity& a) { presence.setActivity(a); },
//                                     .onPresenceChange = [this](PresenceState s) { presence.setPresence(s); }});
//   Activity sent = popover.beginIntentions(answer.activity, answer.intentions);  // goes with "sit"
//   popover.setSeated(true);
//   popover.setActivity(confirmed.activity);  // what the service confirmed; nothing is published
//
// It publishes only what the user changes: a new activity, a step checked off (the next step
// becomes the detail), a presence.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/app/intentions/intention_row.h"
#include "interface/app/intentions/intentions_store.h"
#include "interface/app/intentions/plan_activity.h"
#include "interface/app/top_bar.h"
#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

class DetailPrefix;

inline constexpr double kSessionOpenDelayMs = 200;
inline constexpr double kSessionCloseDelayMs = 300;
inline constexpr double kPresenceMenuOpenDelayMs = 220;
inline constexpr double kPresenceMenuCloseDelayMs = 300;

// Who the away overlay shows.
struct SelfPortrait {
  std::string name;
  std::optional<std::string> avatarUrl;
};

class SessionPopover : public ui::Region {
 public:
  struct Options {
    NodeId root = 0;  // the room's root: the popover, the overlay and the presence menu go there
    TopBar* topBar = nullptr;
    intentions::IntentionsStore* store = nullptr;
    Activity initialActivity{ActivityKind::Here, ActivitySource::Manual};
    std::function<SelfPortrait()> self = {};
    std::function<void(const Activity&)> onActivityDetail = {};
    std::function<void(PresenceState)> onPresenceChange = {};
  };

  SessionPopover(Platform& platform, Options options);
  ~SessionPopover() override;

  // --- from the room ---
  // Not seated: back to here and closed.
  void setSeated(bool seated);
  // The confirmed activity: the store activates its kind; nothing is published.
  void setActivity(const Activity& activity);
  // The confirmed presence; away closes the popover.
  void setPresence(PresenceState presence);
  // When the user answers the seat question: the plan (or the title) begins, and the activity to
  // send with the sit comes back.
  Activity beginIntentions(const Activity& activity, const intentions::Outline& outline);
  void destroy();

  // --- inspection for tests ---
  bool isOpen() const { return m_open; }
  PresenceState presence() const { return m_presence; }
  const Activity& activity() const { return m_activity; }
  ui::Element awayForTesting() const { return m_away.root(); }

 private:
  struct PendingStep {
    ActivityKind kind;
    std::string parentId;
    int token = 0;
    std::string text;
  };
  struct PendingRename {
    std::string id;
    std::string before;
    std::string current;
  };

  // opening and closing
  void open();
  void close();
  void closeSoon();
  void cancelTimers();
  void place();
  bool typingInside();
  void onKey(DomEvent& event);
  void onPressAnywhere(DomEvent& event);

  // refreshing
  void refresh();
  void rebuildContent();
  void rebuildAway();
  void onStoreChange(const intentions::PlanSnapshot& snapshot);
  void publish();

  // content
  ui::Element buildActivities(ui::Region& content);
  ui::Element buildPresenceControl(ui::Region& content);
  ui::Element buildPauseActions(ui::Region& content);
  ui::Element buildDetailLine(ui::Region& content);
  ui::Element buildPlanEditor(ui::Region& content);
  ui::Element buildFirstEntry(ui::Region& content, const ActivityRow& row);
  ui::Element buildItem(ui::Region& content, const intentions::PlanItem& item, bool first,
                        const std::optional<intentions::CurrentThing>& current, const ActivityRow& row);
  std::string activityStatus(ActivityKind kind);

  // what the user does
  void switchTo(ActivityKind kind);
  void commitDetail(bool leave);
  void commitPending();
  void commitRename();
  enum class StepThen { StayPut, FocusAdd, OpenAnother };
  void commitStep(StepThen then);
  void abandonStep();
  void openStep(const std::string& parentId);
  void onRowKey(const std::string& id, bool step, bool prefixedFirst, DomEvent& event);
  void onRowInput(const std::string& id, const std::string& before, const std::string& text);
  void onRowBlur();
  // Commits what is pending in fields the focus has left.
  void commitLeftFields();
  void addFirstItem(bool focusIt);
  void changePresence(PresenceState presence);

  // the presence menu
  void openMenu();
  void closeMenu();
  void closeMenuSoon();

  void afterRefresh();
  void focusControl(const std::string& controlId, std::optional<std::pair<int, int>> selection = std::nullopt);

  Platform& m_platform;
  Options m_options;
  ui::Element m_chip;
  ui::Region m_content;  // the popover's content, rebuilt on every change
  ui::Region m_away;     // the overlay's container
  ui::Region m_awayContent;
  ui::Region m_menu;  // the presence menu, in the room's root while open
  ui::Element m_presenceButton;
  std::vector<std::unique_ptr<intentions::IntentionRow>> m_rows;  // the rows of the current content
  std::unique_ptr<DetailPrefix> m_detailPrefix;
  ui::Element m_detailInput;
  Registration m_offStore;

  PresenceState m_presence = PresenceState::Here;
  bool m_seated = false;
  bool m_open = false;
  bool m_menuOpen = false;
  Activity m_activity;
  intentions::PlanSnapshot m_snapshot;
  std::vector<Activity> m_sentActivities;  // published, their echo not yet back
  std::vector<PresenceState> m_sentPresences;
  std::optional<PendingStep> m_pendingStep;
  std::optional<PendingRename> m_pendingRename;
  int m_stepToken = 0;
  bool m_typed = false;
  bool m_closeWaiting = false;
  bool m_quiet = false;       // the store changes because the room or a switch said so: nothing to publish
  bool m_rebuilding = false;  // focus moves made by a rebuild are not the user's
  bool m_entryAdded = false;  // the first entry adds its text once per rendering
  bool m_awayShown = false;
  bool m_destroyed = false;
  ui::Timers::Key m_openTimer = 0, m_closeTimer = 0, m_menuOpenTimer = 0, m_menuCloseTimer = 0, m_tickTimer = 0;
};

}  // namespace lanternby
