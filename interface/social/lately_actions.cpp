/*
 * Builds the open options menu of one message and takes it down again. The constructor creates the
 * items in one of two layouts, mounts them, marks the button and its row as open and registers the
 * listeners that can end the menu. Those listeners, the items and Escape go through closeBySelf(),
 * which runs close() and then tells the owner; a direct close() and the destructor skip that call.
 * m_closed makes the first close the only one that acts.
 */
#include "lately_actions.h"

#include <algorithm>
#include <cmath>

#include "interface/core/ui/css_number.h"
#include "lately_store.h"

namespace lanternby::social {

LatelyActionsMenu::LatelyActionsMenu(Platform& platform, UpdateReadiness* readiness, const LatelyMessage& message,
                                     ui::Element button, Items items, std::function<void()> onClosed)
    : Region(platform), m_platform(platform), m_button(button), m_onClosed(std::move(onClosed)) {
  // The layout is chosen once; a resize closes the menu, so it need not switch while open.
  m_sheet = platform.page.matchesMedia(kLatelySmallScreen);
  std::string label = "Message options for " + message.from;
  for (Item& item : items) {
    std::function<void()> run = std::move(item.run);
    ui::Element node = el("button",
                          {{"type", "button"},
                           {"class", ui::classes({"lately-actions__item",
                                                  {"lately-actions__item--danger", item.danger},
                                                  {"lately-actions__item--separated", item.danger}})},
                           {"onclick",
                            [this, run](DomEvent& event) {
                              event.stopPropagation();
                              // Closing first releases the update blocker and the outside
                              // listeners before the action starts. The focus is not sent back to
                              // the button.
                              closeBySelf(false);
                              if (run) run();
                            }}},
                          {item.label});
    if (!m_sheet) node.setAttr("role", "menuitem");
    m_items.push_back(node);
  }
  if (m_sheet) {
    ui::Element cancel = el("button",
                            {{"type", "button"},
                             {"class", "lately-actions__item lately-actions__cancel"},
                             {"onclick",
                              [this](DomEvent& event) {
                                event.stopPropagation();
                                closeBySelf(true);
                              }}},
                            {"Cancel"});
    m_panel = el("div",
                 {{"class", "lately-actions-sheet"}, {"role", "dialog"}, {"aria-modal", "true"}, {"aria-label", label}},
                 {el("span", {{"class", "lately-actions-sheet__handle"}, {"aria-hidden", "true"}}),
                  el("div", {{"class", "lately-actions-sheet__eyebrow"}}, {"Message options"}),
                  el("p", {{"class", "lately-actions-sheet__text"}}, {message.text}), m_items, cancel});
    // Cancel joins m_items only after the panel was built from them, or the panel would receive it
    // twice. Being in the list puts it in the Tab loop.
    m_items.push_back(cancel);
    ui::Element layer = el("div", {{"class", "lately-actions-layer"}}, {m_panel});
    listen(layer, "click", [this, layer](DomEvent& event) {
      if (!m_panel.contains(ui::Element(m_platform.dom, event.target))) closeBySelf(true);
    });
    setRoot(layer);
  } else {
    m_panel = el("div", {{"class", "lately-actions-popover"}, {"role", "menu"}, {"aria-label", label}}, {m_items});
    setRoot(m_panel);
  }
  listen(root(), "keydown", [this](DomEvent& event) { onKeyDown(event); });
  mount(ui::Element(platform.dom, platform.dom.body()));
  // The position depends on the measured size of the panel, so it has to be mounted first.
  if (!m_sheet) placePopover();

  if (ui::Element row = m_button.closest(".lately__row")) row.addClass("lately__row--menu-open");
  m_button.setAttr("aria-expanded", "true");
  if (readiness) m_blocker = readiness->holdUpdateBlocker(update_blocker::kMessageActions);

  m_outside.add(platform.dom.listen(kDocumentTarget, "pointerdown",
                                    [this](DomEvent& event) {
                                      ui::Element target(m_platform.dom, event.target);
                                      // A press on the button is left to its click: closing here
                                      // would let that click find a closed menu and open a new
                                      // one.
                                      if (root().contains(target) || m_button.contains(target)) return;
                                      if (!m_sheet) closeBySelf(false);
                                    },
                                    {.capture = true}));
  m_outside.add(platform.dom.listen(kWindowTarget, "resize", [this](DomEvent&) { closeBySelf(false); }));
  // Scroll events of inner elements do not bubble, so the document sees them only while capturing.
  // Scrolling inside the menu leaves it open.
  m_outside.add(platform.dom.listen(kDocumentTarget, "scroll",
                                    [this](DomEvent& event) {
                                      if (!root().contains(ui::Element(m_platform.dom, event.target)))
                                        closeBySelf(false);
                                    },
                                    {.capture = true}));
  if (!m_items.empty()) m_items.front().focus();
}

LatelyActionsMenu::~LatelyActionsMenu() { close(false); }

void LatelyActionsMenu::placePopover() {
  Rect anchor = m_button.rect();
  Rect panel = m_panel.rect();
  Size window = m_platform.page.windowSize();
  // The right edges line up unless the 8 px window margin forbids it. For a 200 by 120 panel in a
  // 400 by 600 window, a button with right 390, top 560 and bottom 584 gives left 190 and a first
  // top of 590; 590 + 120 passes 592, so the panel flips to 560 - 120 - 6 = 434.
  double left = std::min(std::max(8.0, anchor.right() - panel.width), window.width - panel.width - 8);
  double top = anchor.bottom() + 6;
  std::string placement = "below";
  if (top + panel.height > window.height - 8) {
    top = std::max(8.0, anchor.top - panel.height - 6);
    placement = "above";
  }
  m_panel.setStyle("left", ui::cssPx(std::round(left))).setStyle("top", ui::cssPx(std::round(top)));
  m_panel.setAttr("data-placement", placement);
}

std::vector<ui::Element> LatelyActionsMenu::focusables() { return m_items; }

void LatelyActionsMenu::onKeyDown(DomEvent& event) {
  if (event.key == "Escape") {
    event.preventDefault();
    event.stopPropagation();
    closeBySelf(true);
    return;
  }
  std::vector<ui::Element> items = focusables();
  if (items.empty()) return;
  int count = static_cast<int>(items.size()), at = -1;
  for (int i = 0; i < count; ++i)
    if (items[i].hasFocus()) at = i;
  int next = -1;
  // The sheet handles Tab alone and wraps it: with three items, Tab on index 2 goes to 0 and
  // Shift+Tab on 0 goes to 2. In the popover Tab matches no branch, so next stays -1 and the
  // browser moves the focus.
  if (m_sheet) {
    if (event.key != "Tab") return;
    next = event.shiftKey ? (at <= 0 ? count - 1 : at - 1) : (at < 0 || at == count - 1 ? 0 : at + 1);
  } else if (event.key == "ArrowDown") {
    next = at < 0 ? 0 : (at + 1) % count;
  } else if (event.key == "ArrowUp") {
    next = at < 0 ? count - 1 : (at - 1 + count) % count;
  } else if (event.key == "Home") {
    next = 0;
  } else if (event.key == "End") {
    next = count - 1;
  }
  if (next < 0) return;
  event.preventDefault();
  items[next].focus();
}

void LatelyActionsMenu::close(bool refocus) {
  if (m_closed) return;
  m_closed = true;
  m_outside.clear();
  m_blocker.reset();
  if (m_button) {
    if (ui::Element row = m_button.closest(".lately__row")) row.removeClass("lately__row--menu-open");
    m_button.setAttr("aria-expanded", "false");
  }
  if (root() && root().parent()) root().remove();
  if (refocus && m_button) m_button.focus();
}

void LatelyActionsMenu::closeBySelf(bool refocus) {
  // Checked before close() sets the flag, so the owner hears of a close at most once, and not at
  // all after closing the menu itself.
  if (m_closed) return;
  close(refocus);
  if (m_onClosed) m_onClosed();
}

}  // namespace lanternby::social
