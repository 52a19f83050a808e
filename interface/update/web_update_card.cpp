/*
 * Decides when a newer web build is offered, held back or loaded outright. A check stores the id
 * of a differing build, and reevaluate() then weighs it against the required flag, the deferral
 * and the room state; the deferral and room setters run the same decision again when their value
 * changes. What the user sees goes through show(), while reloadOnce() serves pages outside a room.
 */
#include "web_update_card.h"

#include "dismissals.h"

namespace lanternby::update {

using Kind = CardButton::Kind;

WebUpdateCard::WebUpdateCard(Platform& platform, NodeId container, std::unique_ptr<WebUpdater> updater,
                             std::string runningBuildId, CardOptions options)
    : m_platform(platform),
      m_updater(std::move(updater)),
      m_runningBuildId(std::move(runningBuildId)),
      m_view(platform, container, UpdateCardView::Flavour::Web) {
  // Without a running id there is nothing to compare a record with, so no automatic checks are
  // created and check() returns at once.
  if (options.automatic && !m_runningBuildId.empty())
    m_automatic = std::make_unique<AutomaticChecks>(platform, options.timing, [this] { check(false); });
}

WebUpdateCard::~WebUpdateCard() = default;

void WebUpdateCard::requireUpdate(const std::optional<std::string>& minimumVersion) {
  m_required = true;
  // A later call without a version keeps the one named earlier.
  if (minimumVersion) m_minimumVersion = minimumVersion;
  show();
}

void WebUpdateCard::setNotificationDeferred(bool deferred) {
  if (deferred == m_deferred) return;
  m_deferred = deferred;
  reevaluate();
}

void WebUpdateCard::setRoomActive(bool active) {
  if (active == m_roomActive) return;
  m_roomActive = active;
  reevaluate();
}

void WebUpdateCard::check(bool userInitiated) {
  if (m_checking || m_runningBuildId.empty()) return;
  m_checking = true;
  auto alive = m_liveness.token();
  m_updater->check([this, alive, userInitiated](Result<std::optional<WebBuildRecord>> answer) {
    // The card may be gone by the time the answer comes; the token is tested before any member is
    // touched.
    if (!alive.isAlive()) return;
    m_checking = false;
    if (!answer) {
      if (userInitiated && m_required) show();
      return;
    }
    const std::optional<WebBuildRecord>& record = answer.value();
    // Any different id counts as new; ids are compared for equality, not for order.
    if (!record || record->buildId == m_runningBuildId) return;
    m_newestBuildId = record->buildId;
    reevaluate();
  });
}

void WebUpdateCard::reevaluate() {
  if (m_required) return show();
  if (!m_newestBuildId) return;
  if (m_deferred) return m_view.hide();
  if (m_roomActive) {
    if (dismissedRecently(m_platform.storage, webDismissalKey(*m_newestBuildId), m_platform.clock.nowMs())) {
      m_view.hide();
    } else if (!m_view.shown()) {
      show();
    }
    return;
  }
  m_view.hide();
  reloadOnce();
}

void WebUpdateCard::show() {
  CardContent card{"An update is ready",
                   m_minimumVersion ? "Refresh to use Lanternby " + *m_minimumVersion +
                                          " or newer. You’ll return to your place automatically."
                                    : "Refresh when you’re ready. You’ll return to your place automatically.",
                   {}};
  // A required update gets no Later button, and neither does one whose build id is not known, as
  // there is no key to store the dismissal under.
  if (!m_required && m_newestBuildId) {
    card.buttons.push_back({"Later", Kind::Quiet, [this] {
                              if (m_newestBuildId)
                                dismiss(m_platform.storage, webDismissalKey(*m_newestBuildId),
                                        m_platform.clock.nowMs());
                              m_view.hide(true);
                            }});
  }
  card.buttons.push_back({"Refresh now", Kind::Primary, [this] { m_updater->reload(); }});
  m_view.show(std::move(card));
}

void WebUpdateCard::reloadOnce() {
  if (m_reloading || !m_newestBuildId) return;
  // Reloaded for this build within the hour and still not running it: offer it in a room
  // instead of reloading again.
  std::string key = webReloadKey(*m_newestBuildId);
  double now = m_platform.clock.nowMs();
  if (dismissedRecently(m_platform.storage, key, now)) return;
  // Noted before the reload, since the page that follows reads it from storage; m_reloading covers
  // only this page.
  dismiss(m_platform.storage, key, now);
  m_reloading = true;
  m_updater->reload();
}

}  // namespace lanternby::update
