/*
 * Builds the modal shell, tracks which dialog is open over a room root, and takes the shell down
 * again. A static map from document and room root to dialog is shared by the constructor, close()
 * and the destructor. The constructor closes the previous dialog, enters itself in the map, wires
 * the backdrop and the keys, then mounts, so derived constructors append to a section that is
 * already placed. close() undoes this once and calls the listener last.
 */
#include "safety_dialog.h"

#include <map>
#include <utility>

#include "common/text.h"
#include "interface/people/focus_cycle.h"

namespace lanternby {

namespace {

// The open dialog of each room root. Windows are single-threaded; the key includes the document
// so that two fake documents in one test never see each other's dialogs.
std::map<std::pair<Dom*, NodeId>, SafetyDialog*>& openDialogs() {
  static std::map<std::pair<Dom*, NodeId>, SafetyDialog*> dialogs;
  return dialogs;
}

}  // namespace

SafetyDialog* SafetyDialog::openOver(Dom& dom, NodeId roomRoot) {
  auto found = openDialogs().find({&dom, roomRoot});
  return found == openDialogs().end() ? nullptr : found->second;
}

SafetyDialog::SafetyDialog(Platform& platform, UpdateReadiness* readiness, NodeId roomRoot, std::string label,
                           std::vector<std::string> extraClasses)
    : Region(platform), m_platform(platform), m_roomRoot(roomRoot) {
  // This has to come before the focus is read below: close() puts focus back on what the old
  // dialog remembered, so the new one remembers that element and not a control inside the dialog
  // just removed.
  if (SafetyDialog* other = openOver(platform.dom, roomRoot)) other->close();
  openDialogs()[{&platform.dom, roomRoot}] = this;
  m_returnFocus = platform.dom.activeElement();
  if (readiness) m_blocker = readiness->holdUpdateBlocker(update_blocker::kModerationDialog);

  std::string classList = "safety-dialog glass";
  for (const std::string& extra : extraClasses) classList += " " + extra;
  m_dialog = el("section", {{"class", classList}, {"role", "dialog"}, {"aria-modal", "true"}, {"aria-label", label}});
  ui::Element backdrop = el("div", {{"class", "safety-dialog__backdrop"}}, {m_dialog});
  listen(backdrop, "pointerdown", [this](DomEvent& event) {
    if (!m_platform.dom.contains(m_dialog.id(), event.target)) close();
  });
  listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    if (event.key == "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key == "Tab") {
      cycleFocus(m_platform.dom, m_dialog, event);
    }
  });
  setRoot(backdrop);
  mount(adopt(roomRoot));
}

SafetyDialog::~SafetyDialog() {
  auto found = openDialogs().find({&m_platform.dom, m_roomRoot});
  // A replaced dialog can be destroyed after its successor opened, and must not erase the
  // successor's entry.
  if (found != openDialogs().end() && found->second == this) openDialogs().erase(found);
}

void SafetyDialog::close() {
  if (!m_open) return;
  m_open = false;
  auto found = openDialogs().find({&m_platform.dom, m_roomRoot});
  if (found != openDialogs().end() && found->second == this) openDialogs().erase(found);
  reset();
  m_blocker.reset();
  if (m_returnFocus && m_platform.dom.isConnected(m_returnFocus)) m_platform.dom.focus(m_returnFocus);
  // Moved to a local so that the function still exists while it runs, even if it destroys the
  // dialog.
  auto closed = std::move(m_onClosed);
  if (closed) closed();  // may destroy this dialog
}

ui::Element SafetyDialog::note(int rows, std::string_view placeholder, std::string_view ariaLabel) {
  return el("textarea", {{"class", "safety-dialog__note"},
                         {"rows", std::to_string(rows)},
                         {"maxlength", std::to_string(kSafetyNoteMax)},
                         {"placeholder", placeholder},
                         {"aria-label", ariaLabel}});
}

ui::Element SafetyDialog::noteHead(std::string_view label, ui::Element noteField) {
  ui::Element count = el("span", {{"class", "safety-dialog__note-count"}}, {"Optional · 0/300"});
  listen(noteField, "input", [noteField, count](DomEvent&) mutable {
    std::string value = noteField.value();
    // The limit counts code points, not bytes, so a two-byte letter such as é counts once. With
    // 310 typed letters the value is cut to the first 300 and the counter shows 300/300.
    if (text::codePointCount(value) > kSafetyNoteMax) {
      value = text::firstCodePoints(value, kSafetyNoteMax);
      noteField.setValue(value);
    }
    count.setText("Optional · " + std::to_string(text::codePointCount(value)) + "/300");
  });
  return el("div", {{"class", "safety-dialog__note-head"}}, {el("label", {}, {std::string(label)}), count});
}

void SafetyDialog::setBusy(bool busy) {
  // Cancel is a button and is disabled too, but Escape and a press on the backdrop still close a
  // busy dialog, so answer handlers have to check isOpen().
  for (ui::Element control : m_dialog.queryAll("button, input, textarea")) {
    if (busy) {
      control.setAttr("disabled", "");
    } else {
      control.removeAttr("disabled");
    }
  }
}

void SafetyDialog::focusFirst(ui::Element element) {
  element.focus();
  nextFrame([this, element](double) mutable {
    if (m_open && !element.hasFocus()) element.focus();
  });
}

}  // namespace lanternby
