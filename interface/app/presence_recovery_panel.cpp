/*
 * Tells the user that the list of people is out of date, and offers ways to recover. A pure
 * function maps the connection status and the place to a view, or to nothing; the panel class puts
 * that view into elements it builds once, hidden, and reuses for each status. A data mismatch
 * skips the mapping and shows a fixed view through the same private method. After destroy, further
 * calls do nothing.
 */
#include "presence_recovery_panel.h"

namespace lanternby {

using presence::ConnectivityPhase;

std::optional<RecoveryView> recoveryView(RecoveryContext context, const presence::ConnectivityStatus& status) {
  bool room = context == RecoveryContext::Room;
  switch (status.phase) {
    case ConnectivityPhase::Live:
      return std::nullopt;
    case ConnectivityPhase::Checking:
      // In the lobby the passing phases stay silent; there only Unavailable brings up the panel.
      if (room) return RecoveryView{"Checking who’s here…", "", false};
      return std::nullopt;
    case ConnectivityPhase::Reconnecting:
      if (room) return RecoveryView{"Reconnecting to the room…", "", false};
      return std::nullopt;
    case ConnectivityPhase::Stale:
      if (room) return RecoveryView{"Updating who’s here…", "", false};
      return std::nullopt;
    // The only phase that leaves the switch, to the text shared by both contexts below.
    case ConnectivityPhase::Unavailable:
      break;
  }
  // Any reason other than offline, or no reason at all, gives the general wording.
  std::string detail = status.reason == presence::kReasonOffline ? "You appear to be offline."
                                                                 : "Your connection may have been interrupted.";
  return RecoveryView{room ? "Can’t update who’s here" : "Can’t update the room right now", detail, true};
}

PresenceRecoveryPanel::PresenceRecoveryPanel(Platform& platform, NodeId container, Options options)
    : Region(platform), m_options(std::move(options)) {
  // Reads the member, since the parameter has already been moved from.
  bool room = m_options.context == RecoveryContext::Room;
  m_title = el("p", {{"class", "presence-recovery__title"}});
  m_detail = el("p", {{"class", "presence-recovery__detail"}});
  m_actions = el("div", {{"class", "presence-recovery__actions"}},
                 {el("button",
                     {{"type", "button"},
                      {"class", "presence-recovery__action"},
                      {"onclick",
                       [this] {
                         if (m_options.onRetry) m_options.onRetry();
                       }}},
                     {"Try again"})});
  // The back button exists only when its callback is set, so its handler calls it unchecked. "Try
  // again" is always built and has to check. Both handlers capture this, so they must not outlive
  // the panel.
  if (m_options.onBack) {
    m_actions.append(el("button",
                        {{"type", "button"},
                         {"class", "presence-recovery__action presence-recovery__action--quiet"},
                         {"onclick", [this] { m_options.onBack(); }}},
                        {"Back to Places"}));
  }
  // Starts hidden, so nothing appears before the first status. As a polite, atomic live region it
  // is announced as a whole without interrupting.
  ui::Element panel = el("section",
                         {{"class", std::string("presence-recovery presence-recovery--") + (room ? "room" : "lobby")},
                          {"role", "status"},
                          {"aria-live", "polite"},
                          {"aria-atomic", "true"},
                          {"hidden", true}},
                         {m_title, m_detail, m_actions});
  setRoot(panel);
  mount(adopt(container));
}

void PresenceRecoveryPanel::show(const RecoveryView& view, std::string_view state) {
  root().setAttr("data-state", state);
  m_title.setText(view.title);
  m_detail.setText(view.detail);
  if (view.detail.empty()) {
    m_detail.setAttr("hidden", "");
  } else {
    m_detail.removeAttr("hidden");
  }
  if (view.actions) {
    m_actions.removeAttr("hidden");
  } else {
    m_actions.setAttr("hidden", "");
  }
  // Comes last, when title, detail and actions already match the view.
  root().removeAttr("hidden");
}

void PresenceRecoveryPanel::update(const presence::ConnectivityStatus& status) {
  if (m_destroyed) return;
  std::string_view phase = presence::connectivityPhaseName(status.phase);
  std::optional<RecoveryView> view = recoveryView(m_options.context, status);
  if (!view) {
    // The state attribute follows the phase even while the panel is hidden.
    root().setAttr("data-state", phase);
    root().setAttr("hidden", "");
    return;
  }
  show(*view, phase);
}

void PresenceRecoveryPanel::incompatible() {
  if (m_destroyed) return;
  // This state is not a connection phase, so the next update replaces it, and hides the panel if
  // that status has no view.
  show({"This room needs a quick refresh", "Refresh or update Lanternby to see everyone.", true}, "incompatible");
}

void PresenceRecoveryPanel::destroy() {
  if (m_destroyed) return;
  // Set before the elements go, because update and incompatible would otherwise write to a root
  // that is no longer there.
  m_destroyed = true;
  reset();
}

}  // namespace lanternby
