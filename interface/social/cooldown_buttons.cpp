/*
 * Puts a card button into its ready, cooling or sending look by editing classes, attributes and
 * the accessible label, and owns the timers and ring animation that lead back to ready. A cooldown
 * enters through apply(), which resets the button, starts the drain and an end timer, then hands
 * the label to tick(); tick() re-arms itself until the time is up and finish() restores the
 * button. setPending() lays the sending state over this and, on release, leaves the disabled flag
 * to a cooldown that still runs. State is keyed by node id, so a base label has to be set before
 * apply() for that call to show it.
 */
#include "cooldown_buttons.h"

#include <algorithm>

#include "interface/core/ui/css_number.h"
#include "interface/core/vocabulary/json.h"
#include "social_text.h"

namespace lanternby::social {

namespace {

constexpr char kReducedMotion[] = "(prefers-reduced-motion: reduce)";

}  // namespace

CooldownButtons::CooldownButtons(Platform& platform, std::function<double()> now, std::function<void(NodeId)> changed)
    : m_platform(platform), m_now(std::move(now)), m_changed(std::move(changed)), m_timers(platform.scheduler) {}

CooldownButtons::~CooldownButtons() { clear(); }

void CooldownButtons::setBaseLabel(ui::Element button, std::string label) {
  m_baseLabels[button.id()] = std::move(label);
}

std::string CooldownButtons::baseLabel(ui::Element button) const {
  // The end() test comes first, so a button that was never given a label falls back without its
  // iterator being read.
  auto found = m_baseLabels.find(button.id());
  return found == m_baseLabels.end() || found->second.empty() ? "Action" : found->second;
}

bool CooldownButtons::isDisabled(ui::Element button) { return button.attr("aria-disabled") == "true"; }

bool CooldownButtons::isPending(ui::Element button) const { return button.attr("data-pending").has_value(); }

std::optional<double> CooldownButtons::remaining(ui::Element button) const {
  auto found = m_running.find(button.id());
  if (found == m_running.end()) return std::nullopt;
  double left = found->second.window.until - m_now();
  // The entry can outlive its window until the end timer runs, so a window that is already over
  // reads as no cooldown.
  if (left <= 0) return std::nullopt;
  return left;
}

void CooldownButtons::setRing(ui::Element button, bool active, std::string_view dash) {
  ui::Element ring = button.query(".card__cooldownArc");
  if (!ring) return;
  ring.setClass("card__cooldownArc--active", active);
  if (ui::Element track = ring.query(".card__cooldownTrack")) track.setStyle("stroke-dasharray", dash);
}

// Drops the bookkeeping but leaves the button's look to the caller. Both timers have to go with
// the entry: their callbacks find state by button id and would otherwise act on the next cooldown
// of the same button.
void CooldownButtons::stop(ui::Element button) {
  auto found = m_running.find(button.id());
  if (found == m_running.end()) return;
  if (found->second.animation) m_platform.dom.cancelAnimation(found->second.animation);
  m_timers.cancel(found->second.end);
  m_timers.cancel(found->second.tick);
  m_running.erase(found);
}

void CooldownButtons::apply(ui::Element button, const std::optional<presence::CooldownWindow>& cooldown,
                            std::string_view spentClass) {
  if (!button) return;
  stop(button);
  // The counter is shared by all buttons and survives clear(), so a number is not handed out
  // twice. It starts at 1, which keeps it apart from the 0 that finish() reads for a forgotten
  // button.
  std::uint64_t generation = m_generation[button.id()] = m_nextGeneration++;
  // The reset also ends a sending state, whichever of the two pending classes it used.
  button.removeClass(kActionPendingClass).removeClass(kGesturePendingClass).removeClass(spentClass);
  button.removeAttr("data-pending").removeAttr("data-cooldown-until").removeAttr("aria-disabled");
  button.setAttr("aria-label", baseLabel(button));
  setRing(button, false, "");

  double now = m_now();
  if (!cooldown || cooldown->until - now <= 0) return;
  double left = cooldown->until - now;
  button.addClass(spentClass).setAttr("aria-disabled", "true");
  button.setAttr("data-cooldown-until", ui::cssNumber(cooldown->until));
  // With startedAt 1000, until 5000 and now 2000, elapsed is 0.25 and the dash becomes "75 100".
  // The minimum of 1 prevents a division by zero, and the clamp covers a start that lies ahead of
  // the clock.
  double elapsed =
      std::clamp((now - cooldown->startedAt) / std::max(1.0, cooldown->until - cooldown->startedAt), 0.0, 1.0);
  std::string dash = ui::cssNumber((1 - elapsed) * 100) + " 100";
  setRing(button, true, dash);

  Running running{*cooldown, std::string(spentClass)};
  ui::Element ring = button.query(".card__cooldownArc");
  ui::Element track = ring ? ring.query(".card__cooldownTrack") : ui::Element();
  // With reduced motion the ring keeps the starting dash set above for the whole cooldown; the
  // label still counts down.
  if (track && !m_platform.page.matchesMedia(kReducedMotion)) {
    Json frames = Json::array({Json{{"strokeDasharray", dash}}, Json{{"strokeDasharray", "0 100"}}});
    AnimationOptions options;
    options.durationMs = left;
    options.fill = "forwards";
    running.animation = m_platform.dom.animate(track.id(), writeJson(frames), options, {});
  }
  running.end = m_timers.after(left, [this, button, generation] { finish(button, generation); });
  // The entry must be stored before tick() runs, because tick() looks it up and writes its own
  // timer key into it.
  m_running[button.id()] = running;
  tick(button);
}

void CooldownButtons::tick(ui::Element button) {
  auto found = m_running.find(button.id());
  if (found == m_running.end()) return;
  double left = found->second.window.until - m_now();
  if (left > 0)
    button.setAttr("aria-label", baseLabel(button) + ", ready in " + readyInText(left));
  else
    button.setAttr("aria-label", baseLabel(button));
  if (m_changed) m_changed(button.id());
  // With 2500 ms left the next calls come after 1000, 1000 and 500 ms, so the last one lands on
  // the end and writes the plain label.
  if (left > 0) found->second.tick = m_timers.after(std::min(left, 1000.0), [this, button] { tick(button); });
}

void CooldownButtons::finish(ui::Element button, std::uint64_t generation) {
  if (m_generation[button.id()] != generation) return;
  auto found = m_running.find(button.id());
  if (found == m_running.end()) return;
  // Copied because stop() erases the entry that holds the string.
  std::string spentClass = found->second.spentClass;
  stop(button);
  button.removeClass(spentClass).removeAttr("aria-disabled").removeAttr("data-cooldown-until");
  setRing(button, false, "");
  button.setAttr("aria-label", baseLabel(button));
  if (m_changed) m_changed(button.id());
}

void CooldownButtons::setPending(ui::Element button, bool pending, std::string_view pendingClass) {
  if (!button) return;
  button.setClass(pendingClass, pending);
  if (pending) {
    button.setAttr("data-pending", "true").setAttr("aria-disabled", "true");
    button.setAttr("aria-label", baseLabel(button) + ", sending");
  } else {
    button.removeAttr("data-pending");
    // While a cooldown runs the button must stay disabled; finish() lifts that flag when the time
    // is up.
    if (!m_running.count(button.id())) {
      button.removeAttr("aria-disabled");
      button.setAttr("aria-label", baseLabel(button));
    }
  }
  if (m_changed) m_changed(button.id());
}

// Cancels animations and timers without touching the buttons' classes or attributes.
void CooldownButtons::clear() {
  for (auto& [id, running] : m_running)
    if (running.animation) m_platform.dom.cancelAnimation(running.animation);
  m_running.clear();
  m_timers.clear();
  m_baseLabels.clear();
  m_generation.clear();
}

}  // namespace lanternby::social
