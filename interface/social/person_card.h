// PersonCard: the small glass panel beside a seated person. It says who they are and what they
// are doing (name, flag, activity, how long they have sat or whether they are away, their city
// and local time, what they watch) and carries what one can do with them: gestures, writing
// privately, their profile and the "···" menu. On the user's own card it carries the user's own
// actions instead. One card per room, reused for whoever is shown; the room decides what it
// offers.
//
//   PersonCard card(platform, &readiness, [&] { return presence.serverNow(); });
//   card.mount(stage);
//   card.show({.person = occupant, .anchor = {x, y, radius, seat.cardSide == "left"}, .gestures = ...});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cooldown_buttons.h"
#include "interface/core/presence/records.h"
#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"

namespace lanternby::social {

inline constexpr double kCardCloseDelayMs = 220;

using Glyph = std::span<const std::string_view>;

struct CardAction {
  std::string key;    // unique on the card
  std::string label;  // visible text
  std::optional<std::string> ariaLabel = {};
  Glyph glyph = {};
  bool lead = false;  // a large button in the gesture row
  bool wide = false;
  bool danger = false;
  bool hasCooldown = false;  // gives the button a ring, even while no cooldown runs
  std::optional<presence::CooldownWindow> cooldown = {};
  std::function<void()> onPick = {};
};

struct CardGesture {
  std::string kind;  // hello, love, keep
  std::string label;
  Glyph glyph = {};
  std::optional<presence::CooldownWindow> cooldown = {};
  std::function<void()> onSend = {};
};

struct CardModeration {
  std::function<void()> onRemoveFromRoom, onMuteMessages, onResetProfile, onSuspend, onPermanentBan;
};

struct CardPersonOptions {
  std::function<void()> restoreFocus = {};
  std::function<void()> onViewProfile = {};
  bool muted = false;
  std::function<void()> onMute = {}, onBlock = {}, onReport = {};
  std::optional<CardModeration> moderation = {};
};

struct CardWatching {
  presence::Watching state;
  std::function<void()> onTuneIn = {};
};

// Where the person sits on screen, in window pixels.
struct CardAnchor {
  double x = 0, y = 0, radius = 0;
  bool cardOnLeft = false;  // the seat's cardSide is "left"
};

struct CardRequest {
  presence::Occupant person;
  CardAnchor anchor;
  std::vector<CardAction> actions = {};
  bool pinned = false;
  std::vector<CardGesture> gestures = {};
  std::optional<CardPersonOptions> options = {};
  ui::Element extra = {};  // an embedded panel (the room composer), not owned
  std::function<void()> escapeAction = {};
  std::optional<Rect> avoid = {};  // the person's speech bubble
  std::optional<CardWatching> watching = {};
};

class PersonCard : public ui::Region {
 public:
  // readiness may be null (no update prompt in this window); now is the service clock.
  PersonCard(Platform& platform, UpdateReadiness* readiness, std::function<double()> now);
  ~PersonCard() override;

  void show(CardRequest request);
  void hold();
  void hide();
  void close();
  void setPinned(bool pinned);
  bool pinned() const { return m_pinned; }
  bool visible() const;
  // The person shown, or nothing.
  const presence::Occupant* current() const { return m_current ? &*m_current : nullptr; }

  void updateWatching(const std::string& personId, std::optional<CardWatching> watching);
  void setGestureCooldown(const std::string& personId, std::string_view kind,
                          std::optional<presence::CooldownWindow> cooldown);
  void setGesturePending(const std::string& personId, std::string_view kind, bool pending);
  void setActionCooldown(std::string_view key, std::optional<presence::CooldownWindow> cooldown);
  void setActionPending(std::string_view key, bool pending);
  void focusAction(std::string_view key);

 private:
  ui::Element node() { return root(); }
  void buildMenu(const CardPersonOptions& options);
  void buildActions(std::vector<CardAction>& actions);
  void buildGestureRow(std::vector<CardAction>& leads, std::vector<CardGesture>& gestures);
  void renderActivity(const presence::Occupant& person);
  void renderMeta();
  void renderWhere();
  void renderWatching();
  void watchDescription(ui::Region& region, ui::Element button);
  void describe(ui::Element button);
  void undescribe(ui::Element button);
  void refreshDescription();
  void scheduleRefresh();
  void place(const CardRequest& request);
  void toggleMenu();
  void closeMenu();
  void onKeyDown(DomEvent& event);
  ui::Element cooldownRing(ui::Region& region, bool gesture);
  ui::Element actionButton(ui::Region& region, CardAction& action);
  double now() { return m_now(); }
  bool reducedMotion();

  Platform& m_platform;
  UpdateReadiness* m_readiness;
  std::function<double()> m_now;
  CooldownButtons m_cooldowns;

  // Pieces rebuilt at every show.
  ui::Region m_menuPart, m_actionsPart, m_gesturesPart, m_linePart, m_watchingPart;

  ui::Element m_body, m_text, m_header, m_name, m_origin, m_flag, m_profile, m_more, m_line, m_meta, m_where, m_pin,
      m_whereText, m_watching, m_gestures, m_actions, m_menu, m_extra;

  std::map<std::string, ui::Element> m_gestureButtons;
  std::map<std::string, ui::Element> m_actionButtons;
  std::map<NodeId, std::string> m_readyDescriptions;
  bool m_pinned = false;
  ui::Timers::Key m_closeTimer = 0, m_refreshTimer = 0, m_enterFrame = 0;
  std::optional<presence::Occupant> m_current;
  std::optional<CardWatching> m_currentWatching;
  ui::Element m_watchingRest;
  ui::Element m_described;
  std::set<NodeId> m_hovered, m_focused;
  std::function<void()> m_restoreFocus, m_escapeAction, m_onViewProfile;
  Registration m_updateBlocker;
  ui::Element m_extraShown;
};

}  // namespace lanternby::social
