/*
 * Collects the container's usable controls afresh at each call, finds the focused one and moves
 * one step in document order, leaving the event alone if there is no control to go to.
 */
#include "focus_cycle.h"

#include <vector>

namespace lanternby {

void cycleFocus(Dom& dom, const ui::Element& container, DomEvent& event) {
  std::vector<ui::Element> controls;
  for (ui::Element control : container.queryAll("button, input, select, textarea, [tabindex]")) {
    if (control.attr("disabled") || control.attr("hidden") || control.attr("tabindex").value_or("0") == "-1") continue;
    if (control.closest("[inert]") || control.closest("[hidden]")) continue;
    controls.push_back(control);
  }
  if (controls.empty()) return;
  event.preventDefault();
  NodeId active = dom.activeElement();
  // The size stands for focus outside the list: Tab then enters at the first control, Shift+Tab at
  // the last.
  std::size_t at = controls.size();
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].id() == active) at = i;
  std::size_t next;
  if (at == controls.size()) {
    next = event.shiftKey ? controls.size() - 1 : 0;
  } else if (event.shiftKey) {
    next = at == 0 ? controls.size() - 1 : at - 1;
  } else {
    next = at + 1 == controls.size() ? 0 : at + 1;
  }
  controls[next].focus();
}

}  // namespace lanternby
