// FakeUser: a person at the keyboard and mouse of a FakeDom, for component tests.
//
//   FakeUser user(dom, loop);
//   user.click(button);              // pointerdown, mousedown, focus, pointerup, mouseup, click
//   user.type("Dune");               // into the focused element: keydown, value, input, keyup
//   user.press("Enter");             // keydown, its default action, keyup
//   user.press("Tab", {.shift = true});
//   user.advance(300);               // time passes on the loop
//
// The sequences follow Chromium:
// - click: a cancelled pointerdown suppresses mousedown and mouseup (and so the focus change)
//   but not click; a cancelled mousedown keeps the focus where it is; focus goes to the nearest
//   focusable ancestor of the target, or leaves the focused element when there is none; disabled
//   controls get pointer events only. A click toggles a checkbox or selects a radio first (undone
//   when the click is cancelled, followed by input and change when not) and submits the form of
//   a submit button. For pointerType "touch" the mouse events and the focus change come after
//   pointerup, just before click.
// - keys go to the active element (the body when nothing has focus). Default actions when the
//   keydown is not cancelled and the key is not part of a composition: Tab moves the focus along
//   FakeDom::tabOrder() (wrapping around at the ends; from an element it does not visit, onwards from that element);
//   Enter clicks a button or link, submits the form of a single-line field and breaks the line of a textarea; Space
//   clicks a button, checkbox or radio on keyup; printable keys, Backspace, Delete, ArrowLeft/Right, Home and End edit
//   a text field (respecting maxlength), which then gets an input event.
// - pointer capture: pointermove and pointerup go to the capturing element; pointerup releases
//   the capture (lostpointercapture).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fake_dom.h"
#include "fake_loop.h"

namespace lanternby {

// Modifier keys and composition state of a key press.
struct UserKeys {
  bool shift = false, alt = false, ctrl = false, meta = false;
  bool isComposing = false;
  bool repeat = false;
};

// Where and how the pointer acts.
struct UserPointer {
  std::optional<double> x, y;  // default: the centre of the target's rectangle
  int button = 0;
  std::string pointerType = "mouse";
  int pointerId = 1;
  bool isPrimary = true;
  UserKeys keys;
};

class FakeUser {
 public:
  using Keys = UserKeys;
  using Pointer = UserPointer;

  FakeUser(FakeDom& dom, FakeLoop& loop) : m_dom(dom), m_loop(loop) {}

  // --- pointer ---
  void click(NodeId target, const Pointer& pointer = {});
  void doubleClick(NodeId target, const Pointer& pointer = {});
  // Each returns whether the pointer event was not cancelled.
  bool pointerDown(NodeId target, const Pointer& pointer = {});
  bool pointerMove(NodeId target, const Pointer& pointer = {});
  bool pointerUp(NodeId target, const Pointer& pointer = {});
  // Moves the pointer over target (0: out of the document): out/leave, then over/enter events.
  void hover(NodeId target, const Pointer& pointer = {});
  bool wheel(NodeId target, double deltaX, double deltaY, int deltaMode = 0);
  bool contextMenu(NodeId target, const Pointer& pointer = {});

  // --- keyboard ---
  // Types each character into the active element; "\n" presses Enter.
  void type(std::string_view text);
  // Focuses target, then types.
  void typeInto(NodeId target, std::string_view text);
  // keydown, the default action, keyup; returns whether the keydown was not cancelled.
  bool press(std::string_view key, const Keys& keys = {});
  bool keyDown(std::string_view key, const Keys& keys = {});
  bool keyUp(std::string_view key, const Keys& keys = {});

  // --- time ---
  void advance(double ms) { m_loop.advance(ms); }
  void runFrames(int n = 1) { m_loop.runFrames(n); }

 private:
  DomEvent pointerEvent(std::string_view type, NodeId target, const Pointer& pointer, int buttons);
  DomEvent keyEvent(std::string_view type, std::string_view key, const Keys& keys);
  bool fire(NodeId target, DomEvent& event, bool bubbles = true);
  void focusFromPointer(NodeId target);
  void activate(NodeId target, bool fromKeyboard, const Pointer& pointer);  // click + default action
  void keyDefault(NodeId target, std::string_view key, const Keys& keys);
  void insertText(NodeId field, std::string_view text);
  void editDelete(NodeId field, bool forward);
  void moveCaret(NodeId field, std::string_view key);
  void submit(NodeId form);
  NodeId retarget(NodeId target, int pointerId);
  bool isButtonLike(NodeId node);

  FakeDom& m_dom;
  FakeLoop& m_loop;
  NodeId m_hovered = 0;
  bool m_mouseSuppressed = false;
  bool m_spaceArmed = false;
};

}  // namespace lanternby
