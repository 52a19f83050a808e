/*
 * Drags, flings, the slider, focusOn and the coach all end in one number, m_focus, which setFocus
 * passes to the stage and the slider. m_animation holds the one motion that may run; a new motion
 * stops the old and starts from wherever it left the focus. setActive switches the camera with the
 * media query, and immersive mode blocks drags and the slider while it lasts. A press runs through
 * pointerDown, pointerMove and pointerUp under one tracked pointer id, and endTracking closes it.
 */
#include "room_camera.h"

#include <algorithm>
#include <cmath>

namespace lanternby::room {

using namespace camera;

namespace {

// A press on these is someone using a control or a panel, never the start of a pan.
constexpr char kNotAPan[] =
    ".card, .ask-scrim, .media-panel, .immersive-screen-player, #top-bar, .room-camera-nav, .lately, "
    ".conversation-lens, .profile-chip, .profile-panel, .community-chip, input, textarea, select";

}  // namespace

RoomCamera::RoomCamera(Platform& platform, NodeId root, Stage& stage)
    : m_platform(platform),
      m_root(platform.dom, root),
      m_stage(stage),
      m_nav(platform),
      m_hint(platform),
      m_timers(platform.scheduler) {
  m_range = m_nav.el("input", {{"type", "range"},
                               {"class", "room-camera-nav__range"},
                               {"min", "0"},
                               {"max", "100"},
                               {"step", "0.1"},
                               {"value", "50"},
                               {"aria-label", "Pan across the room"},
                               {"oninput", [this] { sliderInput(); }}});
  m_nav.setRoot(m_nav.el("div", {{"class", "room-camera-nav"}}, {m_range}));
  ui::Element gesture = m_hint.icon({"M4 12h16", "M7.5 8.5 4 12l3.5 3.5", "M16.5 8.5 20 12l-3.5 3.5"}, "0 0 24 24",
                                    "room-camera-hint__gesture");
  gesture.setAttr("aria-hidden", "true");
  m_hint.setRoot(m_hint.el("div", {{"class", "room-camera-hint"}},
                           {gesture, m_hint.el("span", {{"class", "room-camera-hint__text"}}, {"Swipe to explore"})}));
  m_nav.mount(m_root);
  m_hint.mount(m_root);
  updateSlider();

  Dom& dom = platform.dom;
  // Capturing listeners on the root run before those on the elements inside it, so swallowClick
  // can stop a click before a seat gets it.
  ListenOptions capture{.capture = true};
  m_listeners += dom.listen(
      root, "pointerdown", [this](DomEvent& e) { pointerDown(e); }, capture);
  m_listeners += dom.listen(
      root, "pointermove", [this](DomEvent& e) { pointerMove(e); }, capture);
  m_listeners += dom.listen(
      root, "pointerup", [this](DomEvent& e) { pointerUp(e); }, capture);
  m_listeners += dom.listen(
      root, "pointercancel",
      [this](DomEvent& e) {
        if (m_pointerId == e.pointerId) endTracking();
      },
      capture);
  m_listeners += dom.listen(
      root, "click", [this](DomEvent& e) { swallowClick(e); }, capture);
  m_listeners += platform.page.watchMedia(kCameraQuery, [this](bool matches) { setActive(matches); });
  setActive(platform.page.matchesMedia(kCameraQuery));
}

RoomCamera::~RoomCamera() { destroy(); }

// Pending frames, timers and listeners go first, since their callbacks use the slider and the hint
// removed at the end. The flag lets the destructor follow an explicit call.
void RoomCamera::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  m_animation.reset();
  m_timers.clear();
  m_listeners.clear();
  if (m_pointerId) m_platform.dom.releasePointerCapture(m_root.id(), *m_pointerId);
  for (const char* name : {"room--mobile-camera", "room--camera-dragging", "room--camera-immersive"})
    m_root.removeClass(name);
  m_stage.setHorizontalFocus(std::nullopt);
  m_nav.reset();
  m_hint.reset();
}

bool RoomCamera::reducedMotion() const { return m_platform.page.matchesMedia(kReducedMotionQuery); }

void RoomCamera::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active) {
    m_root.addClass("room--mobile-camera");
    m_stage.setHorizontalFocus(m_focus);
    updateSlider();
    scheduleCoach();
    return;
  }
  // m_focus is kept, so the next activation returns to the same place. Hiding the coach also
  // cancels one that is still waiting.
  endTracking();
  stopAnimation();
  hideCoach();
  m_root.removeClass("room--mobile-camera");
  m_stage.setHorizontalFocus(std::nullopt);
}

// --- focus ---

void RoomCamera::focusOn(double focus, bool animate) {
  focus = std::clamp(focus, 0.0, 1.0);
  if (!m_active) {
    m_focus = focus;
    return;
  }
  moveTo(focus, animate);
}

// Drags and each animation step pass through here, so the clamp holds whatever they compute inside
// 0…1. While inactive the slider still follows, but the stage stays centred.
void RoomCamera::setFocus(double focus) {
  m_focus = std::clamp(focus, 0.0, 1.0);
  if (m_active) m_stage.setHorizontalFocus(m_focus);
  updateSlider();
}

void RoomCamera::updateSlider() {
  double value = sliderValue(m_focus);
  m_platform.dom.setValue(m_range.id(), std::to_string(value));
  m_range.setAttr("aria-valuetext", sliderValueText(value));
}

void RoomCamera::stopAnimation() { m_animation.reset(); }

void RoomCamera::moveTo(double target, bool animate) {
  // Stopping first leaves m_focus wherever the old motion had got to, and the new one starts there
  // without a jump.
  stopAnimation();
  double from = m_focus;
  if (!animate || reducedMotion() || std::abs(target - from) < kSmallestFocusChange) return setFocus(target);
  animateFocus(from, target, m_platform.clock.monotonicMs());
}

// Runs one frame at a time and books the next from inside the callback. Progress comes from the
// time since startedAt, not from a count of frames, so slow frames do not lengthen the motion.
// From 0.2 to 0.8, an eased value of 0.5 gives 0.2 + 0.6 * 0.5 = 0.5.
void RoomCamera::animateFocus(double from, double target, double startedAt) {
  m_animation = m_platform.scheduler.nextFrame([this, from, target, startedAt](double) {
    m_animation.release();
    double t = std::min(1.0, (m_platform.clock.monotonicMs() - startedAt) / kFocusAnimationMs);
    setFocus(from + (target - from) * easeOutCubic(t));
    if (t < 1) animateFocus(from, target, startedAt);
  });
}

// --- panning ---

void RoomCamera::pointerDown(DomEvent& event) {
  if (!m_active || m_immersive || m_pointerId || event.button != 0) return;
  // Comes before the test for controls, so a press on a panel also dismisses the coach.
  hideCoach();
  if (m_platform.dom.closest(event.target, kNotAPan)) return;
  stopAnimation();
  m_pointerId = event.pointerId;
  m_startX = m_lastX = event.clientX;
  m_startY = event.clientY;
  m_startFocus = m_focus;
  m_lastAt = m_platform.clock.monotonicMs();
  m_velocity = 0;
  m_dragging = false;
  // Keeps the moves and the release coming to the root when the finger leaves it.
  m_platform.dom.setPointerCapture(m_root.id(), event.pointerId);
}

void RoomCamera::pointerMove(DomEvent& event) {
  // An empty m_pointerId equals no id, so this also drops moves while nothing is tracked.
  if (m_pointerId != event.pointerId) return;
  double dx = event.clientX - m_startX;
  double dy = event.clientY - m_startY;
  if (!m_dragging) {
    // The direction is decided once, when the finger has gone far enough. After that a drag may
    // wander vertically without ending.
    if (std::hypot(dx, dy) < kDragThresholdPx) return;
    if (std::abs(dy) > std::abs(dx)) return endTracking();  // a vertical gesture is not a pan
    m_dragging = true;
    m_root.addClass("room--camera-dragging");
  }
  event.preventDefault();
  double now = m_platform.clock.monotonicMs();
  // Measured from the press, not from the last move, so errors do not add up: from 0.5, dx = -128
  // on a plate 1280 wide gives 0.6.
  setFocus(dragFocus(m_startFocus, dx, m_stage.rect().w));
  // Pixels per millisecond over the last step alone. The floor of 1 ms avoids dividing by zero
  // when two moves carry the same time.
  m_velocity = (event.clientX - m_lastX) / std::max(1.0, now - m_lastAt);
  m_lastX = event.clientX;
  m_lastAt = now;
}

void RoomCamera::pointerUp(DomEvent& event) {
  if (m_pointerId != event.pointerId) return;
  if (m_dragging) {
    event.preventDefault();
    // The click that ends a pan arrives after the release as its own event. If none comes, the
    // timer drops the flag so that a later tap is not lost.
    m_suppressClick = true;
    m_timers.cancel(m_suppressTimer);
    m_suppressTimer = m_timers.after(kClickSuppressionMs, [this] { m_suppressClick = false; });
    // A finger that rested before lifting still has the velocity of its last move; the idle time
    // lets flingTarget tell the two apart.
    double idle = m_platform.clock.monotonicMs() - m_lastAt;
    if (auto target = flingTarget(m_focus, m_velocity, idle, m_stage.rect().w)) moveTo(*target, true);
  }
  endTracking();
}

void RoomCamera::swallowClick(DomEvent& event) {
  if (!m_suppressClick) return;
  m_suppressClick = false;
  m_timers.cancel(m_suppressTimer);
  event.preventDefault();
  event.stopPropagation();
}

void RoomCamera::endTracking() {
  if (!m_pointerId) return;
  m_platform.dom.releasePointerCapture(m_root.id(), *m_pointerId);
  m_pointerId.reset();
  m_dragging = false;
  m_root.removeClass("room--camera-dragging");
}

void RoomCamera::sliderInput() {
  if (m_immersive) return;
  hideCoach();
  // strtod turns text that is no number into 0; the next line stops "nan" and "inf".
  double value = std::strtod(m_platform.dom.value(m_range.id()).c_str(), nullptr);
  if (!std::isfinite(value)) return;
  focusOn(value / 100, false);
}

// --- immersive ---

void RoomCamera::setImmersive(bool immersive) {
  // Without this a second call with true would store 0.5 as the focus to return to.
  if (immersive == m_immersive) return;
  m_immersive = immersive;
  if (immersive) {
    m_immersivePreviousFocus = m_focus;
    endTracking();
    stopAnimation();
    hideCoach();
    m_root.addClass("room--camera-immersive");
    setFocus(0.5);
    return;
  }
  m_root.removeClass("room--camera-immersive");
  double back = m_immersivePreviousFocus.value_or(m_focus);
  m_immersivePreviousFocus.reset();
  moveTo(back, !reducedMotion());
}

// --- the coach, once per device ---

namespace {
bool coachSeen(KeyValueStore& storage) {
  if (!storage.available()) return false;  // storage failures count as "not seen"
  return storage.get(kCoachSeenKey) == "1";
}
}  // namespace

void RoomCamera::scheduleCoach() {
  if (coachSeen(m_platform.storage)) return;
  m_timers.cancel(m_coachTimer);
  double delay = m_root.hasClass("room--arriving") ? kCoachDelayArrivingMs : kCoachDelayMs;
  m_coachTimer = m_timers.after(delay, [this] {
    m_coachTimer = 0;
    // Asked again because the stored mark may have changed during the delay.
    if (m_active && !coachSeen(m_platform.storage)) showCoach();
  });
}

void RoomCamera::showCoach() {
  (void)m_platform.storage.set(kCoachSeenKey, "1");  // a failure only means it may show again
  m_coachVisible = true;
  m_hint.root().addClass("room-camera-hint--visible");
  if (!reducedMotion()) {
    stopAnimation();
    playCoachMotion(m_focus, coachDirection(m_focus), m_platform.clock.monotonicMs());
  }
  m_coachDismissTimer = m_timers.after(kCoachDismissMs, [this] {
    m_coachDismissTimer = 0;
    hideCoach();
  });
}

// Adds the offset to the fixed base instead of the current focus, so the steps do not pile up and
// the room is back where it began once the offset returns to 0.
void RoomCamera::playCoachMotion(double base, double direction, double startedAt) {
  m_animation = m_platform.scheduler.nextFrame([this, base, direction, startedAt](double) {
    m_animation.release();
    double t = std::min(1.0, (m_platform.clock.monotonicMs() - startedAt) / kCoachMotionMs);
    setFocus(base + direction * coachOffset(t));
    if (t < 1) playCoachMotion(base, direction, startedAt);
  });
}

// Also cancels a coach that has not appeared yet: one press during the delay keeps it away,
// unmarked in storage, until the camera becomes active again. The animation is stopped just when
// the coach is visible, as otherwise it belongs to another motion.
void RoomCamera::hideCoach() {
  if (m_coachVisible) {
    stopAnimation();
    m_coachVisible = false;
    m_hint.root().removeClass("room-camera-hint--visible");
  }
  m_timers.cancel(m_coachTimer);
  m_timers.cancel(m_coachDismissTimer);
  m_coachTimer = m_coachDismissTimer = 0;
}

}  // namespace lanternby::room
