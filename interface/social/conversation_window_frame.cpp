// The conversation window's frame: floating or as a sheet, where it stands, moving, resizing and
// swiping, the rim's key light, what is remembered, and settling into its corner.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "conversation_window.h"

namespace lanternby::social {
namespace {

using ui::Element;

// A share of the sheet's width, read at release: on a sheet 400 px wide a swipe has to cover 96
// px.
constexpr double kSwipeDistanceShare = 0.24;
constexpr double kSwipeSpeed = 0.42;  // px per ms

// Rounds to whole pixels, halves away from zero, so 17.5 becomes "18px" and -0.5 becomes "-1px".
std::string px(double value) { return std::to_string(static_cast<long long>(std::lround(value))) + "px"; }

std::string percent(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f%%", value);
  return buffer;
}

}  // namespace

// Picks the starting frame and hooks up the events that later change it. A remembered frame is
// clamped first, because the viewport may have shrunk since it was stored.
void ConversationWindow::setupFrame(const RememberedWindow& remembered) {
  m_floating = m_platform.page.matchesMedia(kFloatingQuery);
  m_frame =
      remembered.frame ? clampFrame(*remembered.frame, viewport(), obstacles()) : defaultFrame(viewport(), obstacles());
  // m_floating changes before wake() runs, so the armIdle() at the end of wake() cancels the
  // countdown instead of starting one for a sheet. A settled window is woken here because settling
  // belongs to the floating form.
  own(m_platform.page.watchMedia(kFloatingQuery, [this](bool matches) {
    m_floating = matches;
    if (!m_floating && !m_settled.empty()) wake();
    layout();
  }));
  own(m_platform.page.onVisualViewportChange([this] { layout(); }));
  listen(kWindowTarget, "resize", [this](DomEvent&) { layout(); });
  // In the capture phase: the room's own pointer handlers (panning, the scenery) may stop these
  // events before they would bubble up to the document.
  listen(kDocumentTarget, "pointermove",
         [this](DomEvent& event) {
           // pointerMove() dereferences m_drag without a check, so this test is its guard.
           if (m_drag) pointerMove(event);
           documentPointerMove(event);
         },
         {.capture = true});
  listen(kDocumentTarget, "pointerup", [this](DomEvent& event) { pointerUp(event); }, {.capture = true});
  listen(kDocumentTarget, "pointercancel", [this](DomEvent& event) { pointerUp(event); }, {.capture = true});
  listen(kDocumentTarget, "pointerleave", [this](DomEvent&) {
    if (m_expanded && m_settled.empty()) armIdle();
  });
  listen(kDocumentTarget, "pointerdown",
         [this](DomEvent& event) {
           Element target(dom(), event.target);
           bool inside = root().contains(target);
           // A press elsewhere lets an abandoned window settle.
           if (!inside) {
             // Focus left inside would make idleFired() re-arm again and again, and the window
             // would never settle. Focus elsewhere on the page is left alone.
             NodeId focused = dom().activeElement();
             if (focused && dom().contains(root().id(), focused)) dom().blur(focused);
           }
           // The title button and the start destination open the chooser, so presses on them are
           // left to their own handlers. A press outside the window does not close the chooser.
           if (!m_chooserMode.empty() && inside && !m_chooser.contains(target) && !m_titleButton.contains(target) &&
               !(m_startDestination && m_startDestination.contains(target)))
             closeChooser();
         },
         {.capture = true});
  // Entering restarts the countdown rather than stopping it; idleFired() sees m_pointerInside and
  // keeps re-arming until the pointer has gone.
  listen(root(), "pointerenter", [this](DomEvent&) {
    m_pointerInside = true;
    if (m_expanded && m_settled.empty()) armIdle();
  });
  listen(root(), "pointerleave", [this](DomEvent&) {
    m_pointerInside = false;
    if (m_expanded && m_settled.empty()) armIdle();
  });
  listen(root(), "focusin", [this](DomEvent&) {
    if (m_expanded && m_settled.empty()) armIdle();
  });
  listen(root(), "focusout", [this](DomEvent&) {
    if (m_expanded && m_settled.empty()) armIdle();
  });
  layout();
}

// Prefers the visual viewport, whose offsets and size follow pinch zoom and the on-screen
// keyboard. Without one, the window's size at origin 0, 0 stands in.
ViewportBox ConversationWindow::viewport() const {
  if (auto visual = m_platform.page.visualViewport())
    return {visual->offsetLeft, visual->offsetTop, visual->width, visual->height};
  Size window = m_platform.page.windowSize();
  return {0, 0, static_cast<double>(window.width), static_cast<double>(window.height)};
}

std::vector<Obstacle> ConversationWindow::obstacles() const {
  std::vector<Obstacle> found;
  Dom& d = m_platform.dom;
  if (NodeId bar = d.querySelector(d.body(), ".top-bar")) {
    // A bar that is not displayed measures zero wide and must not take room from the frame.
    Rect box = d.boundingRect(bar);
    if (box.width > 0) found.push_back({box.left, box.right(), box.bottom()});
  }
  if (auto cls = d.getAttribute(d.documentElement(), "class"); cls && cls->find("platform-macos") != std::string::npos)
    found.push_back(kWindowControls);
  return found;
}

// Writes the current frame to the style variables and attributes. Clearing m_layoutFrame first
// lets the next pointerMove() schedule another frame.
void ConversationWindow::layout() {
  m_layoutFrame = 0;
  // A drag keeps the viewport it started with, so a viewport change halfway through does not shift
  // the frame under the pointer.
  ViewportBox box = m_drag ? m_drag->viewport : viewport();
  Element lens = root();
  lens.setStyle("--conversation-viewport-height", px(box.height));
  lens.setStyle("--conversation-viewport-top", px(box.top));
  if (!m_floating) {
    // Only the styles are cleared. m_frame keeps its value, so the window has a place to return to
    // when it floats again.
    for (const char* name : {"--conversation-x", "--conversation-y", "--conversation-width", "--conversation-height"})
      dom().setStyle(lens.id(), name, "");
    lens.setAttr("data-mode", "sheet");
    return;
  }
  lens.setAttr("data-mode", "floating");
  // During a drag, pointerMove() has already fitted the frame to the drag's own viewport and
  // obstacles. Otherwise the clamped result replaces m_frame, so a window pushed inward by a
  // smaller viewport does not spring back when the viewport grows.
  if (!m_drag) m_frame = clampFrame(m_frame, box, obstacles());
  lens.setStyle("--conversation-x", px(m_frame.x));
  lens.setStyle("--conversation-y", px(m_frame.y));
  lens.setStyle("--conversation-width", px(m_frame.width));
  lens.setStyle("--conversation-height", px(m_frame.height));
  lens.setAttr("data-size", m_frame.width < kFrameCompactBelow ? "compact" : "regular");
  writeLight();
}

void ConversationWindow::writeLight() {
  KeyLight light = keyLightFor(m_frame, m_drag ? m_drag->viewport : viewport());
  // layout() runs on each frame of a drag; an unchanged light skips six style writes.
  if (light == m_light) return;
  m_light = light;
  Element lens = root();
  lens.setStyle("--conversation-light-x", light.x);
  lens.setStyle("--conversation-light-y", light.y);
  lens.setStyle("--conversation-light", light.strength);
  lens.setStyle("--conversation-light-angle", light.angle);
  lens.setStyle("--conversation-light-dx", light.dx);
  lens.setStyle("--conversation-light-dy", light.dy);
}

// Stores m_rememberedContext, not m_context: while the window is settled it shows the room, but
// the conversation to come back to may be a private one.
void ConversationWindow::remember() {
  writeRememberedWindow(m_platform.storage, m_frame, m_enabled, m_rememberedContext);
}

void ConversationWindow::focusToggle() {
  if (NodeId toggle = dom().querySelector(dom().body(), "[aria-controls=\"conversation-lens\"]")) dom().focus(toggle);
}

// Switches between hidden and expanded. applyInteractive() reads m_settled, so a caller that wants
// the window to appear settled must set it beforehand, as openSettled() does. Asking for the
// present state changes nothing except, when hidden, the focus.
void ConversationWindow::present(bool expanded, bool refocus) {
  if (expanded == m_expanded) {
    if (!expanded && refocus) focusToggle();
    return;
  }
  Element lens = root();
  if (NodeId toggle = dom().querySelector(dom().body(), "[aria-controls=\"conversation-lens\"]")) {
    Rect button = dom().boundingRect(toggle);
    // The toggle's centre as a percentage of the frame, which may lie outside 0 to 100: with x 18
    // and width 300, a centre at 618 gives 200%. A frame without size falls back to 50.
    double ox = m_frame.width > 0 ? (button.left + button.width / 2 - m_frame.x) / m_frame.width * 100 : 50;
    double oy = m_frame.height > 0 ? (button.top + button.height / 2 - m_frame.y) / m_frame.height * 100 : 50;
    lens.setStyle("--conversation-origin-x", percent(ox));
    lens.setStyle("--conversation-origin-y", percent(oy));
  }
  lens.removeClass("conversation-lens--moving");
  lens.removeClass("conversation-lens--resizing");
  dom().setStyle(lens.id(), "--conversation-swipe-x", "");
  m_expanded = expanded;
  lens.setAttr("data-state", expanded ? "expanded" : "hidden");
  if (expanded) {
    armIdle();
  } else {
    // The quiet callback does not check m_expanded, so left running it would mark a hidden window
    // as settled.
    timers().cancel(m_idle);
    timers().cancel(m_quiet);
    m_settled.clear();
    lens.removeAttr("data-settled");
    if (m_input.hasFocus()) m_input.dom().blur(m_input.id());
    if (m_composerFocused) {
      m_composerFocused = false;
      report(m_options.onRoomComposerFocus, false);
    }
  }
  applyInteractive();
  layout();
  remember();
  if (!expanded && refocus) focusToggle();
}

// Derives everything that depends on being open from m_expanded and m_settled, so it must run
// after either changes. While settled or hidden, inert keeps focus and pointer out of the window.
void ConversationWindow::applyInteractive() {
  bool interactive = m_expanded && m_settled.empty();
  Element lens = root();
  if (interactive) {
    lens.removeAttr("inert");
    lens.removeAttr("aria-hidden");
  } else {
    lens.setAttr("inert", "");
    lens.setAttr("aria-hidden", "true");
  }
  adopt(dom().body()).setClass("conversation-lens-open", interactive);
  // Reports transitions only: opening straight into the settled state goes from closed to closed,
  // and the listener hears nothing.
  if (interactive != m_reportedOpen) {
    m_reportedOpen = interactive;
    report(m_options.onOpenChange, interactive);
  }
}

// --- settling ---

void ConversationWindow::armIdle() {
  timers().cancel(m_idle);
  if (!m_floating) return;
  m_idle = after(kSettleIdleMs, [this] { idleFired(); });
}

// Settles the window unless something still holds attention: a drag, the pointer, an open chooser,
// a shown request or focus inside. In those cases it looks again after another full interval.
void ConversationWindow::idleFired() {
  m_idle = 0;
  if (!m_expanded || !m_settled.empty()) return;
  const Contact* shown = current();
  NodeId focused = dom().activeElement();
  bool focusInside = focused && focused != dom().body() && dom().contains(root().id(), focused);
  if (m_drag || m_pointerInside || !m_chooserMode.empty() || (shown && shown->request) || focusInside) {
    armIdle();
    return;
  }
  settle();
}

void ConversationWindow::settle() {
  if (!m_floating || !m_expanded || !m_settled.empty()) return;
  std::string returnTo = m_rememberedContext;
  // Saved before openRoom() and put back after it, so showing the room does not overwrite the
  // place to return to.
  if (!inRoom()) {
    openRoom();
    m_rememberedContext = returnTo;  // wake returns to the private conversation
  }
  closeChooser();
  m_settled = "words";
  // If the pointer is over the window as it settles, it must leave first; otherwise its next small
  // movement would wake the window at once.
  m_leftSinceSettling = !m_pointerInside;
  root().setAttr("data-settled", m_settled);
  timers().cancel(m_idle);
  startQuiet();
  if (m_input.hasFocus()) dom().blur(m_input.id());
  if (m_composerFocused) {
    m_composerFocused = false;
    report(m_options.onRoomComposerFocus, false);
  }
  applyInteractive();
  remember();
}

// Moves from "words" to "quiet" after 25 seconds. Calling it again restarts the wait.
void ConversationWindow::startQuiet() {
  timers().cancel(m_quiet);
  m_quiet = after(kQuietAfterMs, [this] {
    m_settled = "quiet";
    root().setAttr("data-settled", m_settled);
  });
}

// Clears the settled state before opening a conversation, so that the conversation opens in an
// interactive window. A remembered id that matches no contact leads to the room.
void ConversationWindow::wake() {
  if (m_settled.empty()) return;
  m_settled.clear();
  root().removeAttr("data-settled");
  timers().cancel(m_quiet);
  applyInteractive();
  if (contact(m_rememberedContext))
    openDirect(m_rememberedContext);
  else
    openRoom();
  armIdle();
}

void ConversationWindow::openSettled() {
  if (!m_enabled || !m_roomAvailable || !m_floating || m_expanded) return;
  std::string returnTo = m_rememberedContext;
  if (!inRoom()) openRoom();
  m_rememberedContext = returnTo;  // waking returns there
  // Settled before it is presented, so it never counts as open in between.
  m_settled = "words";
  m_leftSinceSettling = !m_pointerInside;
  root().setAttr("data-settled", m_settled);
  present(true, false);
  // present() has just armed the idle countdown, which a settled window does not need.
  timers().cancel(m_idle);
  startQuiet();
  remember();
}

// Tests coordinates against the frame because an inert window receives no pointer events of its
// own. Moves with a button held are ignored, so dragging across the room does not wake it.
void ConversationWindow::documentPointerMove(DomEvent& event) {
  if (m_settled.empty() || event.buttons != 0) return;
  bool inside = event.clientX >= m_frame.x && event.clientX <= m_frame.x + m_frame.width &&
                event.clientY >= m_frame.y && event.clientY <= m_frame.y + m_frame.height;
  if (!inside) {
    m_leftSinceSettling = true;
    return;
  }
  // Another dialog or panel over the room keeps the window asleep.
  if (dom().querySelector(dom().body(), ".ask-scrim, .settings-panel, .message-actions, .profile-pane")) return;
  if (m_leftSinceSettling) wake();
}

// --- moving, resizing and swiping ---

void ConversationWindow::pointerDown(DomEvent& event) {
  if (event.button != 0 || !m_expanded || !m_settled.empty()) return;
  Element target(dom(), event.target);
  // The handle is looked for before the header, so a press matching both resizes.
  Element handle = target.closest("[data-resize]");
  Drag drag;
  if (handle && m_floating) {
    drag.kind = Drag::Kind::Resize;
    drag.edges = handle.attr("data-resize").value_or("");
  } else if (target.closest(".conversation-lens__header") && !target.closest("button, input, textarea")) {
    drag.kind = m_floating ? Drag::Kind::Move : Drag::Kind::Swipe;
  } else {
    return;
  }
  drag.pointerId = event.pointerId;
  drag.startX = drag.lastX = event.clientX;
  drag.startY = event.clientY;
  drag.lastTime = event.timeStamp;
  // Each move is measured from this starting frame, not from the last one, so clamping at an edge
  // leaves no error behind when the pointer comes back.
  drag.startFrame = m_frame;
  drag.viewport = viewport();
  drag.obstacles = obstacles();
  m_drag = drag;
  dom().setPointerCapture(root().id(), event.pointerId);
  if (drag.kind == Drag::Kind::Resize) {
    root().addClass("conversation-lens--resizing");
    root().setAttr("data-resizing", drag.edges);
  } else {
    root().addClass("conversation-lens--moving");
  }
}

void ConversationWindow::pointerMove(DomEvent& event) {
  Drag& drag = *m_drag;
  double dx = event.clientX - drag.startX, dy = event.clientY - drag.startY;
  // Movement under 7 px may be an unsteady press. Once passed, the threshold stays passed, even if
  // the pointer returns to its start.
  if (!drag.counted && std::hypot(dx, dy) < kDragThresholdPx) return;
  drag.counted = true;
  if (drag.kind == Drag::Kind::Swipe) {
    // A leftward or mostly vertical movement ends the swipe. pointerUp() resets m_drag, which
    // leaves the reference above dangling, so nothing may follow it here.
    if (dx < 0 || std::abs(dy) > std::abs(dx)) return pointerUp(event);
    double elapsed = event.timeStamp - drag.lastTime;
    // Speed comes from the latest pair of events; two events with the same time keep the earlier
    // value and avoid a division by zero.
    if (elapsed > 0) drag.speed = (event.clientX - drag.lastX) / elapsed;
    drag.lastX = event.clientX;
    drag.lastTime = event.timeStamp;
    root().setStyle("--conversation-swipe-x", px(dx));
    return;
  }
  if (drag.kind == Drag::Kind::Move) {
    Frame shifted = drag.startFrame;
    shifted.x += dx;
    shifted.y += dy;
    m_frame = clampFrame(shifted, drag.viewport, drag.obstacles);
  } else {
    m_frame = resizeFrame(drag.startFrame, drag.edges, dx, dy, drag.viewport, drag.obstacles);
  }
  // Several moves within one frame share a single layout(), which then uses the newest m_frame.
  if (!m_layoutFrame) m_layoutFrame = nextFrame([this](double) { layout(); });
}

// Ends a drag on release, on cancellation or when a swipe turns away. m_drag is copied and reset
// first, so the layout() below clamps against the live viewport again.
void ConversationWindow::pointerUp(DomEvent& event) {
  if (!m_drag) return;
  Drag drag = *m_drag;
  m_drag.reset();
  dom().releasePointerCapture(root().id(), drag.pointerId);
  root().removeClass("conversation-lens--moving");
  root().removeClass("conversation-lens--resizing");
  root().removeAttr("data-resizing");
  dom().setStyle(root().id(), "--conversation-swipe-x", "");
  timers().cancel(m_layoutFrame);
  m_layoutFrame = 0;
  if (drag.kind == Drag::Kind::Swipe) {
    double dx = event.clientX - drag.startX;
    double width = root().rect().width;
    // Either enough distance or enough speed dismisses the sheet, so a short flick works too.
    if (drag.counted && (dx >= kSwipeDistanceShare * width || drag.speed > kSwipeSpeed)) present(false, false);
    return;
  }
  layout();
  if (m_frame != drag.startFrame) {
    root().addClass("conversation-lens--settling");
    timers().cancel(m_settling);
    m_settling = after(kSettlingClassMs, [this] { root().removeClass("conversation-lens--settling"); });
  }
  // Storage is written once here rather than on each move.
  remember();
  armIdle();
}

// Resizes from the keyboard with the frame's x and y as the starting corner; clampFrame() enforces
// the limits.
void ConversationWindow::resizeKey(DomEvent& event) {
  if (!m_floating || !m_expanded) return;
  double step = event.shiftKey ? kKeyboardResizeShiftStep : kKeyboardResizeStep;
  Frame resized = m_frame;
  if (event.key == "ArrowRight")
    resized.width += step;
  else if (event.key == "ArrowLeft")
    resized.width -= step;
  else if (event.key == "ArrowDown")
    resized.height += step;
  else if (event.key == "ArrowUp")
    resized.height -= step;
  else
    return;
  // Reached for arrow keys alone, so Tab and the others keep their usual effect.
  event.preventDefault();
  m_frame = clampFrame(resized, viewport(), obstacles());
  layout();
  remember();
}

}  // namespace lanternby::social
