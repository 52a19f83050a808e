// The "···" menu of a message in Lately: report, block and (for accounts that may ban) ban. On a
// small screen it is a bottom sheet that keeps Tab inside; elsewhere a popover under its button,
// moved with the arrow keys. Escape, a press outside, a resize or a scroll closes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "lately_entries.h"

namespace lanternby::social {

class LatelyActionsMenu : public ui::Region {
 public:
  struct Item {
    std::string label;
    std::function<void()> run;
    bool danger = false;
  };
  using Items = std::vector<Item>;

  // onClosed: the menu closed itself (an item, Escape, a press outside); the owner may free it
  // once the current event is over.
  LatelyActionsMenu(Platform& platform, UpdateReadiness* readiness, const LatelyMessage& message, ui::Element button,
                    Items items, std::function<void()> onClosed);
  ~LatelyActionsMenu() override;

  ui::Element button() const { return m_button; }
  bool sheet() const { return m_sheet; }
  bool closed() const { return m_closed; }
  // Closes without telling the owner; with refocus the focus goes back to the button.
  void close(bool refocus);

 private:
  void closeBySelf(bool refocus);
  void placePopover();
  void onKeyDown(DomEvent& event);
  std::vector<ui::Element> focusables();

  Platform& m_platform;
  ui::Element m_button;
  std::function<void()> m_onClosed;
  bool m_sheet = false;
  bool m_closed = false;
  ui::Element m_panel;
  std::vector<ui::Element> m_items;
  Registration m_blocker;
  Registrations m_outside;
};

}  // namespace lanternby::social
