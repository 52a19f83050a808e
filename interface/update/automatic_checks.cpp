/*
 * Calls the check from a timer chain and from window events; only the events, which go through
 * woke(), are held to the wake spacing.
 */
#include "automatic_checks.h"

namespace lanternby::update {

AutomaticChecks::AutomaticChecks(Platform& platform, CheckTiming timing, std::function<void()> check)
    : m_platform(platform), m_timing(timing), m_check(std::move(check)), m_timers(platform.scheduler) {
  m_timers.after(m_timing.firstDelayMs, [this] {
    // With the default timing the checks fall at 12 s, 912 s, 1812 s and so on.
    m_check();
    m_timers.every(m_timing.intervalMs, [this] { m_check(); });
  });
  Dom& dom = platform.dom;
  m_listeners += dom.listen(kWindowTarget, "focus", [this](DomEvent&) { woke(); });
  m_listeners += dom.listen(kWindowTarget, "online", [this](DomEvent&) { woke(); });
  m_listeners += dom.listen(kWindowTarget, "pageshow", [this](DomEvent& event) {
    if (event.persisted) woke();
  });
  m_listeners += dom.listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) {
    if (!m_platform.dom.documentHidden()) woke();
  });
}

void AutomaticChecks::woke() {
  double now = m_platform.clock.monotonicMs();
  // Skipped wakes do not move m_lastWakeAt, so a steady stream of them cannot put off the check
  // for good.
  if (m_lastWakeAt && now - *m_lastWakeAt < m_timing.wakeSpacingMs) return;
  m_lastWakeAt = now;
  m_check();
}

}  // namespace lanternby::update
