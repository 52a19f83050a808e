// The shell every safety dialog (block, report, owner actions, ban, mute) is built in: a modal
// glass dialog over the room on a backdrop. Only one is open per room root: opening one closes
// the other. It holds the "moderation-dialog" update blocker while open, closes on a press on the
// backdrop and on Escape, keeps Tab inside, and gives focus back to where it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr std::size_t kSafetyNoteMax = 300;

// Whom a dialog is about.
struct SafetyPerson {
  std::string id;
  std::string name;
};

// A message quoted as evidence; `conversation` for a conversation request, else a room message.
struct SafetyEvidence {
  std::string id;
  std::string text;
  bool conversation = false;
};

class SafetyDialog : public ui::Region {
 public:
  SafetyDialog(Platform& platform, UpdateReadiness* readiness, NodeId roomRoot, std::string label,
               std::vector<std::string> extraClasses = {});
  ~SafetyDialog() override;

  // Removes the dialog and gives focus back; then calls the close listener. Safe to call twice.
  void close();
  bool isOpen() const { return m_open; }
  void onClosed(std::function<void()> listener) { m_onClosed = std::move(listener); }
  // The safety dialog open over this room root, if any.
  static SafetyDialog* openOver(Dom& dom, NodeId roomRoot);

 protected:
  // The section the content goes into.
  ui::Element dialog() const { return m_dialog; }
  // Builds the note head (label and "Optional · n/300") and the limited text area.
  ui::Element noteHead(std::string_view label, ui::Element note);
  ui::Element note(int rows, std::string_view placeholder, std::string_view ariaLabel);
  // Disables or enables every control of the dialog.
  void setBusy(bool busy);
  // Puts focus on the element once the dialog is on screen.
  void focusFirst(ui::Element element);
  Platform& m_platform;

 private:
  NodeId m_roomRoot = 0;
  ui::Element m_dialog;
  NodeId m_returnFocus = 0;
  Registration m_blocker;
  bool m_open = true;
  std::function<void()> m_onClosed;
};

}  // namespace lanternby
