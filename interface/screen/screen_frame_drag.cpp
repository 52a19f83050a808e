/*
 * Turns pointer events on the frame into placements of the screen. A press records the starting
 * placement, each move computes a target from it, and step() brings the shown placement closer to
 * that target frame by frame through the apply hook. glideTo() uses the same steps without a
 * pointer. m_kind is set only during a drag, and the handlers that continue or end one do nothing
 * without it.
 */
#include "screen_frame_drag.h"

#include <algorithm>
#include <cmath>

namespace lanternby::screen {

// The listeners capture this object but belong to the owner, so it must stay alive and in place as
// long as they do.
ScreenFrameDrag::ScreenFrameDrag(ui::Region& owner, ui::Element frame, Hooks hooks)
    : m_owner(owner), m_frame(frame), m_hooks(std::move(hooks)) {
  for (const char* side : {"n", "e", "s", "w"})
    m_frame.append(
        owner.el("span", {{"class", std::string("immersive-screen-frame-rail immersive-screen-frame-rail--") + side},
                          {"data-move-rail", side},
                          {"aria-hidden", "true"}}));
  for (const char* corner : {"nw", "ne", "se", "sw"})
    m_frame.append(owner.el(
        "span", {{"class", std::string("immersive-screen-resize-corner immersive-screen-resize-corner--") + corner},
                 {"data-resize-edge", corner},
                 {"aria-hidden", "true"}}));
  owner.listen(m_frame, "pointerdown", [this](DomEvent& event) { press(event); });
  owner.listen(m_frame, "pointermove", [this](DomEvent& event) { follow(event); });
  owner.listen(m_frame, "pointerup", [this](DomEvent&) { release(); });
  owner.listen(m_frame, "pointercancel", [this](DomEvent&) { cancel(); });
  owner.listen(m_frame, "lostpointercapture", [this](DomEvent&) { cancel(); });
  owner.listen(kWindowTarget, "blur", [this](DomEvent&) { cancel(); });
}

void ScreenFrameDrag::press(DomEvent& event) {
  if (event.button != 0 || !m_hooks.rig()) return;
  Dom& dom = m_owner.dom();
  NodeId corner = dom.closest(event.target, "[data-resize-edge]");
  NodeId rail = dom.closest(event.target, "[data-move-rail]");
  if (!corner && !rail) return;
  event.preventDefault();
  stopGliding();
  m_kind = corner ? Kind::Resize : Kind::Move;
  m_corner = corner ? dom.getAttribute(corner, "data-resize-edge").value_or("se") : std::string();
  m_pointer = event.pointerId;
  m_startX = event.clientX;
  m_startY = event.clientY;
  // Moves are measured from this placement and the press point, not from the previous move, so
  // rounding can't add up.
  m_start = m_current = m_target = m_hooks.placement();
  if (corner) m_frame.setAttr("data-active-edge", m_corner);
  // With capture, moves keep arriving at the frame when the pointer runs off it.
  dom.setPointerCapture(m_frame.id(), event.pointerId);
  m_hooks.manipulating(m_kind == Kind::Move, true);
}

void ScreenFrameDrag::follow(DomEvent& event) {
  if (!m_kind || event.pointerId != m_pointer) return;
  const ScreenRig* rig = m_hooks.rig();
  if (!rig) return;
  double dx = event.clientX - m_startX, dy = event.clientY - m_startY;
  StagePixels stage = m_hooks.stage();
  m_target = m_kind == Kind::Move ? movedPlacement(stage, *rig, m_start, dx, dy)
                                  : resizedPlacement(stage, *rig, m_start, m_corner, dx, dy);
  if (m_hooks.reducedMotion()) {
    m_current = m_target;
    m_hooks.apply(m_current);
    return;
  }
  // One chain of frames at a time: while one is pending, a move only changes the target it heads
  // for.
  if (!m_owner.timers().isPending(m_glide)) {
    m_lastFrame = 0;
    m_glide = m_owner.nextFrame([this](double frameMs) { step(frameMs); });
  }
}

void ScreenFrameDrag::step(double frameMs) {
  // Zero marks the first frame, which counts as 16 ms; the upper limit keeps a long pause from
  // becoming one big jump.
  double dt = m_lastFrame ? std::clamp(frameMs - m_lastFrame, 1.0, kLongestFrameMs) : 16;
  m_lastFrame = frameMs;
  // The share of the remaining distance covered in this frame. 16 ms gives 1 - exp(-16/70), about
  // 0.2, so 10 units become 8; two frames of 8 ms come to the same.
  double f = 1 - std::exp(-dt / kSmoothingMs);
  m_current.scale += (m_target.scale - m_current.scale) * f;
  m_current.x += (m_target.x - m_current.x) * f;
  m_current.y += (m_target.y - m_current.y) * f;
  bool settled = std::abs(m_current.scale - m_target.scale) < kScaleSettle &&
                 std::abs(m_current.x - m_target.x) < kPositionSettle &&
                 std::abs(m_current.y - m_target.y) < kPositionSettle;
  if (settled) m_current = m_target;
  m_hooks.apply(m_current);
  if (!settled) m_glide = m_owner.nextFrame([this](double next) { step(next); });
}

void ScreenFrameDrag::release() {
  if (!m_kind) return;
  stopGliding();
  m_current = m_target;  // the release snaps to where the pointer put it
  m_hooks.apply(m_current);
  // Reset before the capture is released, so the lostpointercapture that follows finds no drag in
  // cancel() and ended() runs once.
  m_kind.reset();
  m_frame.removeAttr("data-active-edge");
  m_owner.dom().releasePointerCapture(m_frame.id(), m_pointer);
  m_hooks.manipulating(false, false);
  m_hooks.ended();
}

void ScreenFrameDrag::cancel() {
  if (!m_kind) return;
  stopGliding();  // where it got to stays
  m_kind.reset();
  m_frame.removeAttr("data-active-edge");
  m_hooks.manipulating(false, false);
  m_hooks.ended();
}

// Starts from the placement shown now, so a glide that replaces another continues without a jump.
void ScreenFrameDrag::glideTo(const Placement& target) {
  stopGliding();
  m_target = target;
  m_current = m_hooks.placement();
  if (m_hooks.reducedMotion()) {
    m_current = m_target;
    m_hooks.apply(m_current);
    return;
  }
  m_lastFrame = 0;
  m_glide = m_owner.nextFrame([this](double frameMs) { step(frameMs); });
}

void ScreenFrameDrag::stopGliding() {
  m_owner.timers().cancel(m_glide);
  m_glide = 0;
}

}  // namespace lanternby::screen
