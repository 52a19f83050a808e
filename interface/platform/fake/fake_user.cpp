/*
 * Plays a user's actions as the sequences of DOM events a browser would send, together with their
 * default actions. Each method builds a DomEvent and sends it through fire(); a false result means
 * a handler cancelled it, and the default action is then left out or undone. Mouse clicks, Enter
 * and Space meet in activate(), which toggles, submits and follows labels. Some state spans calls:
 * m_mouseSuppressed ties pointerDown to pointerUp, m_spaceArmed ties keyDown to keyUp, and
 * m_hovered remembers where the last hover ended.
 */
#include "fake_user.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace lanternby {
namespace {

// Gets the length of a UTF-8 sequence from its first byte. A stray continuation byte counts as 1,
// so loops that step by this length always advance.
std::size_t codePointLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// True for one code point of any byte length: "é" is two bytes and matches, while "Enter" starts
// with a one-byte character but has five bytes.
bool isSingleCharacter(std::string_view key) {
  return !key.empty() && codePointLength(static_cast<unsigned char>(key[0])) == key.size();
}

// Gives "KeyA" for both "a" and "A", and "Digit7" for "7". Other single characters, such as ";",
// get an empty code because their key depends on the layout.
std::string keyCode(std::string_view key) {
  if (key == " ") return "Space";
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])))
    return std::string("Key") + static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) return std::string("Digit") + key[0];
  if (isSingleCharacter(key)) return {};
  return std::string(key);  // named keys: "Enter", "Tab", "Escape", "ArrowLeft", ...
}

// Maps a button's index to its bit in the buttons mask. The two orders differ: the middle button
// is index 1 but bit 4, and the right one is index 2 but bit 2.
int buttonsFor(int button) {
  switch (button) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 2;
    default:
      return 0;
  }
}

// The byte offset just before / after the code point at byte offset at.
std::size_t previousBoundary(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  // Steps back over continuation bytes (10xxxxxx) until a lead byte is reached, so a caret never
  // lands inside a character.
  --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::size_t nextBoundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  return std::min(text.size(), at + codePointLength(static_cast<unsigned char>(text[at])));
}

}  // namespace

// The time is stamped here, at dispatch, so events built earlier still carry the loop's current
// time.
bool FakeUser::fire(NodeId target, DomEvent& event, bool bubbles) {
  event.timeStamp = m_loop.monotonicMs();
  return m_dom.dispatchEvent(target, event, bubbles);
}

DomEvent FakeUser::pointerEvent(std::string_view type, NodeId target, const Pointer& pointer, int buttons) {
  DomEvent event;
  event.type = std::string(type);
  // Without explicit coordinates the pointer lands in the middle of the target: left 10 and width
  // 100 give x = 60. The window and document have no box here and use 0, 0.
  Rect rect = target && target != kWindowTarget && target != kDocumentTarget ? m_dom.boundingRect(target) : Rect{};
  event.clientX = pointer.x.value_or(rect.left + rect.width / 2);
  event.clientY = pointer.y.value_or(rect.top + rect.height / 2);
  event.button = pointer.button;
  event.buttons = buttons;
  event.pointerId = pointer.pointerId;
  event.pointerType = pointer.pointerType;
  event.isPrimary = pointer.isPrimary;
  event.shiftKey = pointer.keys.shift;
  event.altKey = pointer.keys.alt;
  event.ctrlKey = pointer.keys.ctrl;
  event.metaKey = pointer.keys.meta;
  return event;
}

DomEvent FakeUser::keyEvent(std::string_view type, std::string_view key, const Keys& keys) {
  DomEvent event;
  event.type = std::string(type);
  event.key = std::string(key);
  event.code = keyCode(key);
  event.shiftKey = keys.shift;
  event.altKey = keys.alt;
  event.ctrlKey = keys.ctrl;
  event.metaKey = keys.meta;
  event.isComposing = keys.isComposing;
  event.repeat = keys.repeat;
  return event;
}

// While a pointer is captured, its moves and releases go to the capturing node, whatever node the
// caller names.
NodeId FakeUser::retarget(NodeId target, int pointerId) {
  NodeId captured = m_dom.pointerCaptureTarget(pointerId);
  return captured ? captured : target;
}

// --- pointer ---

void FakeUser::focusFromPointer(NodeId target) {
  // Climbs to the nearest focusable ancestor, so pressing a span inside a button focuses the
  // button. A node that already has focus is not focused again, which avoids repeated focus
  // events.
  for (NodeId node = target; node && node != kDocumentTarget && m_dom.isAlive(node); node = m_dom.parentOf(node)) {
    if (m_dom.isFocusable(node)) {
      if (m_dom.activeElement() != node) m_dom.focus(node);
      return;
    }
  }
  // Nothing focusable was pressed, so the active element loses focus, unless that is the body,
  // which stands for no focus.
  NodeId active = m_dom.activeElement();
  if (active != m_dom.body()) m_dom.blur(active);
}

bool FakeUser::pointerDown(NodeId target, const Pointer& pointer) {
  DomEvent down = pointerEvent("pointerdown", target, pointer, buttonsFor(pointer.button));
  bool ok = fire(target, down);
  // Cancelling pointerdown silences the mouse events of this press up to its release; pointerUp
  // clears the flag.
  m_mouseSuppressed = !ok;
  if (pointer.pointerType != "touch" && ok && !m_dom.isDisabled(target)) {
    DomEvent mouse = pointerEvent("mousedown", target, pointer, buttonsFor(pointer.button));
    // Focus is the default action of mousedown, so a handler that cancels mousedown keeps the
    // focus where it was.
    if (fire(target, mouse)) focusFromPointer(target);
  }
  return ok;
}

bool FakeUser::pointerMove(NodeId target, const Pointer& pointer) {
  NodeId to = retarget(target, pointer.pointerId);
  DomEvent move = pointerEvent("pointermove", to, pointer, 0);
  // A button of -1 tells handlers that no button changed with this event.
  move.button = -1;
  bool ok = fire(to, move);
  if (pointer.pointerType != "touch" && !m_mouseSuppressed) {
    DomEvent mouse = pointerEvent("mousemove", to, pointer, 0);
    fire(to, mouse);
  }
  return ok;
}

bool FakeUser::pointerUp(NodeId target, const Pointer& pointer) {
  NodeId to = retarget(target, pointer.pointerId);
  DomEvent up = pointerEvent("pointerup", to, pointer, 0);
  bool ok = fire(to, up);
  if (!m_mouseSuppressed && !m_dom.isDisabled(target)) {
    if (pointer.pointerType == "touch") {  // compatibility mouse events follow the touch
      DomEvent mouseDown = pointerEvent("mousedown", target, pointer, 1);
      if (fire(target, mouseDown)) focusFromPointer(target);
    }
    // For touch, the mouse events go to the node that was touched, even under capture; for other
    // pointers mouseup follows the capture.
    NodeId mouseTarget = pointer.pointerType == "touch" ? target : to;
    DomEvent mouseUp = pointerEvent("mouseup", mouseTarget, pointer, 0);
    fire(mouseTarget, mouseUp);
  }
  // Capture ends with the release, but only after the events above have used it. The target is
  // looked up again because a handler may have changed it.
  if (NodeId captured = m_dom.pointerCaptureTarget(pointer.pointerId))
    m_dom.releasePointerCapture(captured, pointer.pointerId);
  m_mouseSuppressed = false;
  return ok;
}

// Tells which elements Space activates on release. An input without a type counts as text and is
// therefore excluded.
bool FakeUser::isButtonLike(NodeId node) {
  if (!node || !m_dom.isAlive(node) || node == kDocumentTarget) return false;
  std::string tag = m_dom.tagName(node);
  if (tag == "button") return true;
  if (tag != "input") return false;
  std::string type = m_dom.getAttribute(node, "type").value_or("text");
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type == "button" || type == "submit" || type == "reset" || type == "checkbox" || type == "radio" ||
         type == "image";
}

void FakeUser::submit(NodeId form) {
  if (!form) return;
  DomEvent event;
  event.type = "submit";
  fire(form, event);
}

// The shared end of mouse and keyboard activation: changes a toggle, sends the click, then either
// undoes the change or carries out what follows from it. A disabled target gets no click at all.
void FakeUser::activate(NodeId target, bool fromKeyboard, const Pointer& pointer) {
  if (m_dom.isDisabled(target)) return;
  std::string tag = m_dom.tagName(target);
  // A button without a type submits its form, while an input without one is a text field.
  std::string type = m_dom.getAttribute(target, "type").value_or(tag == "button" ? "submit" : "text");
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  bool toggles = tag == "input" && (type == "checkbox" || type == "radio");

  // A checkbox or radio changes before its click is dispatched; a cancelled click undoes it.
  bool wasChecked = toggles && m_dom.checked(target);
  // Remembers which radios of the same name were checked, since checking the target can uncheck
  // them and a cancelled click has to bring them back.
  std::vector<NodeId> groupChecked;
  if (toggles && type == "radio") {
    if (auto name = m_dom.getAttribute(target, "name"))
      for (NodeId other : m_dom.querySelectorAll(kDocumentTarget, "input[type=radio]"))
        if (m_dom.getAttribute(other, "name") == name && m_dom.checked(other)) groupChecked.push_back(other);
  }
  if (toggles) m_dom.setChecked(target, type == "checkbox" ? !wasChecked : true);

  DomEvent click = pointerEvent("click", target, pointer, 0);
  // A click from the keyboard has no position and no pointer, which handlers can recognise by the
  // pointer id of -1.
  if (fromKeyboard) {
    click.clientX = click.clientY = 0;
    click.pointerType.clear();
    click.pointerId = -1;
  }
  bool ok = fire(target, click);

  if (toggles) {
    if (!ok) {
      m_dom.setChecked(target, wasChecked);
      for (NodeId other : groupChecked) m_dom.setChecked(other, true);
    } else if (m_dom.checked(target) != wasChecked) {
      // Reached only when the state really changed, so clicking a radio that is already checked
      // sends the click but neither input nor change.
      DomEvent input;
      input.type = "input";
      input.cancelable = false;
      fire(target, input);
      DomEvent change;
      change.type = "change";
      change.cancelable = false;
      fire(target, change);
    }
  }
  if (!ok) return;
  bool submits = (tag == "button" && type == "submit") || (tag == "input" && (type == "submit" || type == "image"));
  if (submits) return submit(m_dom.formOf(target));

  // A click on a label activates its control.
  if (tag == "input" || tag == "select" || tag == "textarea" || tag == "button") return;
  // Clicking text inside a label focuses its control and gives the control a click of its own.
  // Inputs, selects, textareas and buttons have returned above, so the nested call on such a
  // control goes no further.
  NodeId label = m_dom.closest(target, "label");
  if (!label) return;
  NodeId control = 0;
  if (auto forId = m_dom.getAttribute(label, "for"))
    control = m_dom.getElementById(*forId);
  else
    control = m_dom.querySelector(label, "input, select, textarea, button");
  if (!control || control == target) return;
  m_dom.focus(control);
  activate(control, fromKeyboard, pointer);
}

void FakeUser::click(NodeId target, const Pointer& pointer) {
  // The result is not used: cancelling pointerdown suppresses the mouse events but not the click.
  pointerDown(target, pointer);
  pointerUp(target, pointer);
  activate(target, false, pointer);
}

void FakeUser::doubleClick(NodeId target, const Pointer& pointer) {
  click(target, pointer);
  click(target, pointer);
  DomEvent event = pointerEvent("dblclick", target, pointer, 0);
  fire(target, event);
}

void FakeUser::hover(NodeId target, const Pointer& pointer) {
  auto chain = [this](NodeId node) {
    std::vector<NodeId> nodes;  // innermost first
    for (; node && node != kDocumentTarget && m_dom.isAlive(node); node = m_dom.parentOf(node)) nodes.push_back(node);
    return nodes;
  };
  // The node may have been removed since the last hover; it is forgotten so that no leave events
  // are sent to it.
  if (m_hovered && !m_dom.isAlive(m_hovered)) m_hovered = 0;
  if (target == m_hovered) return;
  std::vector<NodeId> before = chain(m_hovered), after = chain(target);
  auto in = [](const std::vector<NodeId>& nodes, NodeId node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
  };
  bool mouse = pointer.pointerType != "touch";
  NodeId previous = m_hovered;
  auto send = [&](std::string_view type, NodeId at, NodeId related, bool bubbles) {
    DomEvent event = pointerEvent(type, at, pointer, 0);
    event.relatedTarget = related;
    // The over and out events bubble and can be cancelled; enter and leave do neither.
    event.cancelable = bubbles;
    fire(at, event, bubbles);
  };
  if (previous) {
    send("pointerout", previous, target, true);
    // Only ancestors not shared with the new target are left. Moving from A to its sibling B
    // inside P gives chains {A, P} and {B, P}, so A is left, B is entered and P hears neither.
    for (NodeId node : before)
      if (!in(after, node)) send("pointerleave", node, target, false);
    if (mouse) {
      send("mouseout", previous, target, true);
      for (NodeId node : before)
        if (!in(after, node)) send("mouseleave", node, target, false);
    }
  }
  m_hovered = target;
  if (!target) return;
  send("pointerover", target, previous, true);
  // Walks the chain backwards so that outer elements are entered before inner ones, the reverse of
  // the leaving order.
  for (auto it = after.rbegin(); it != after.rend(); ++it)
    if (!in(before, *it)) send("pointerenter", *it, previous, false);
  if (mouse) {
    send("mouseover", target, previous, true);
    for (auto it = after.rbegin(); it != after.rend(); ++it)
      if (!in(before, *it)) send("mouseenter", *it, previous, false);
  }
}

bool FakeUser::wheel(NodeId target, double deltaX, double deltaY, int deltaMode) {
  DomEvent event = pointerEvent("wheel", target, {}, 0);
  event.deltaX = deltaX;
  event.deltaY = deltaY;
  event.deltaMode = deltaMode;
  if (!fire(target, event)) return false;
  for (NodeId node = target; node && node != kDocumentTarget; node = m_dom.parentOf(node)) {
    ScrollState scroll = m_dom.scrollState(node);
    // Looks upwards for the first element whose content overflows its box; only that one scrolls.
    if (scroll.height <= scroll.clientHeight && scroll.width <= scroll.clientWidth) continue;
    // Converts the delta to pixels: with mode 1, a deltaY of 3 scrolls 48 pixels, and mode 2
    // counts in heights of the scrolled element.
    double line = deltaMode == 1 ? 16 : deltaMode == 2 ? scroll.clientHeight : 1;
    m_dom.scrollTo(node, scroll.top + deltaY * line, scroll.left + deltaX * line, false);
    break;
  }
  return true;
}

bool FakeUser::contextMenu(NodeId target, const Pointer& pointer) {
  Pointer right = pointer;
  right.button = 2;
  DomEvent event = pointerEvent("contextmenu", target, right, 0);
  return fire(target, event);
}

// --- keyboard ---

void FakeUser::type(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // The length is capped at what remains, so text ending in a cut-off sequence does not run past
    // its end.
    std::size_t length = std::min(text.size() - at, codePointLength(static_cast<unsigned char>(text[at])));
    std::string_view character = text.substr(at, length);
    at += length;
    press(character == "\n" ? std::string_view("Enter") : character);
  }
}

void FakeUser::typeInto(NodeId target, std::string_view text) {
  m_dom.focus(target);
  type(text);
}

bool FakeUser::keyDown(std::string_view key, const Keys& keys) {
  NodeId target = m_dom.activeElement();
  DomEvent event = keyEvent("keydown", key, keys);
  bool ok = fire(target, event);
  // Space activates a button on release, so an accepted press is only noted here. Enter acts at
  // once, in keyDefault.
  m_spaceArmed = key == " " && ok && !keys.isComposing && isButtonLike(target);
  if (ok && !keys.isComposing) keyDefault(target, key, keys);
  return ok;
}

bool FakeUser::keyUp(std::string_view key, const Keys& keys) {
  // The focused element is read afresh, so when keydown moved the focus, as Tab does, keyup goes
  // to the new element.
  NodeId target = m_dom.activeElement();
  DomEvent event = keyEvent("keyup", key, keys);
  bool ok = fire(target, event);
  if (key == " " && m_spaceArmed && isButtonLike(target)) activate(target, true, {});
  m_spaceArmed = false;
  return ok;
}

bool FakeUser::press(std::string_view key, const Keys& keys) {
  bool ok = keyDown(key, keys);
  keyUp(key, keys);
  return ok;
}

void FakeUser::keyDefault(NodeId target, std::string_view key, const Keys& keys) {
  if (key == "Tab") {
    std::vector<NodeId> order = m_dom.tabOrder();
    if (order.empty()) return;
    NodeId active = m_dom.activeElement();
    std::size_t n = order.size();
    // The starting choice covers focus on the body, and also the case where no stop is found in
    // the wanted direction: Tab begins at the first stop, Shift+Tab at the last.
    std::size_t next = keys.shift ? n - 1 : 0;
    auto at = std::find(order.begin(), order.end(), active);
    if (at != order.end()) {
      // Wraps at both ends. With three stops, Shift+Tab from index 0 gives (0 + 3 - 1) % 3 = 2;
      // adding n first keeps the unsigned value from going below zero.
      next = keys.shift ? (at - order.begin() + n - 1) % n : (at - order.begin() + 1) % n;
    } else if (active != m_dom.body()) {
      // Focus is on an element Tab does not visit (tabindex -1): continue from its place in the document.
      std::vector<NodeId> all = m_dom.querySelectorAll(kDocumentTarget, "*");
      auto position = [&](NodeId node) { return std::find(all.begin(), all.end(), node) - all.begin(); };
      auto here = position(active);
      // Tab scans forwards for the first stop after the active element; Shift+Tab scans from the
      // end for the nearest one before it.
      for (std::size_t i = 0; i < n; ++i) {
        std::size_t candidate = keys.shift ? n - 1 - i : i;
        if (keys.shift ? position(order[candidate]) < here : position(order[candidate]) > here) {
          next = candidate;
          break;
        }
      }
    }
    m_dom.focus(order[next]);
    return;
  }
  bool field = m_dom.isTextControl(target);
  std::string tag = m_dom.tagName(target);
  if (key == "Enter") {
    if (field && tag == "textarea") return insertText(target, "\n");
    // In a single-line field Enter sends submit to the owning form; submit() ignores a field that
    // has no form.
    if (field) return submit(m_dom.formOf(target));
    bool link = tag == "a" && m_dom.getAttribute(target, "href");
    std::string type = m_dom.getAttribute(target, "type").value_or("");
    if (link || tag == "button" ||
        (tag == "input" && (type == "submit" || type == "button" || type == "reset" || type == "image")))
      activate(target, true, {});
    return;
  }
  if (!field) return;
  if (key == "Backspace" || key == "Delete") return editDelete(target, key == "Delete");
  if (key == "ArrowLeft" || key == "ArrowRight" || key == "Home" || key == "End") return moveCaret(target, key);
  // Ctrl and Meta combinations are shortcuts and type nothing. Named keys not handled above, such
  // as "Escape", are longer than one character and also end here.
  if (isSingleCharacter(key) && !keys.ctrl && !keys.meta) insertText(target, key);
}

// Replaces the selection, or inserts at the caret when it is empty, then sends an input event. The
// selection counts UTF-16 units while the value is UTF-8, hence the conversions.
void FakeUser::insertText(NodeId field, std::string_view text) {
  if (m_dom.isDisabled(field) || m_dom.getAttribute(field, "readonly")) return;
  std::string value = m_dom.value(field);
  auto [start, end] = m_dom.selection(field);
  std::string inserted(text);
  if (auto maxLength = m_dom.getAttribute(field, "maxlength")) {
    char* parsedEnd = nullptr;
    long limit = std::strtol(maxLength->c_str(), &parsedEnd, 10);
    if (parsedEnd != maxLength->c_str() && limit >= 0) {
      // The selected text is about to go, so it does not use up room: with a limit of 5, "hello"
      // and two units selected, the room is 5 - (5 - 2) = 2. Longer text is cut to fit.
      long room = limit - (fake_dom::utf16Length(value) - (end - start));
      if (room <= 0) return;
      inserted = inserted.substr(0, fake_dom::utf8Offset(inserted, static_cast<int>(room)));
    }
  }
  std::size_t from = fake_dom::utf8Offset(value, start), to = fake_dom::utf8Offset(value, end);
  value = value.substr(0, from) + inserted + value.substr(to);
  m_dom.setValue(field, value);
  int caret = start + fake_dom::utf16Length(inserted);
  m_dom.setSelection(field, caret, caret);
  DomEvent input;
  input.type = "input";
  input.cancelable = false;
  fire(field, input);
}

void FakeUser::editDelete(NodeId field, bool forward) {
  if (m_dom.isDisabled(field) || m_dom.getAttribute(field, "readonly")) return;
  std::string value = m_dom.value(field);
  auto [start, end] = m_dom.selection(field);
  std::size_t from = fake_dom::utf8Offset(value, start), to = fake_dom::utf8Offset(value, end);
  // With no selection, the range grows by one whole character in the direction of the key.
  if (from == to) {
    if (forward)
      to = nextBoundary(value, to);
    else
      from = previousBoundary(value, from);
  }
  // Backspace at the start or Delete at the end removes nothing and sends no input event.
  if (from == to) return;
  value.erase(from, to - from);
  m_dom.setValue(field, value);
  // Counted again from the text before the cut, because one character can be two UTF-16 units, as
  // an emoji is.
  int caret = fake_dom::utf16Length(std::string_view(value).substr(0, from));
  m_dom.setSelection(field, caret, caret);
  DomEvent input;
  input.type = "input";
  input.cancelable = false;
  fire(field, input);
}

void FakeUser::moveCaret(NodeId field, std::string_view key) {
  std::string value = m_dom.value(field);
  auto [start, end] = m_dom.selection(field);
  // Home and End go to the ends of the value. With a selection, an arrow only collapses it to the
  // matching edge; otherwise the caret moves by one whole character.
  int caret = start;
  if (key == "Home")
    caret = 0;
  else if (key == "End")
    caret = fake_dom::utf16Length(value);
  else if (start != end)
    caret = key == "ArrowLeft" ? start : end;
  else {
    std::size_t at = fake_dom::utf8Offset(value, start);
    at = key == "ArrowLeft" ? previousBoundary(value, at) : nextBoundary(value, at);
    caret = fake_dom::utf16Length(std::string_view(value).substr(0, at));
  }
  m_dom.setSelection(field, caret, caret);
}

}  // namespace lanternby
