// Slot: the one component shown in a place of the page (a window's stage, a panel's body). Showing
// another destroys the one before, with everything it owned; so does destroying the slot.
//
//   m_screen.show<Lobby>(m_platform, m_session);   // the start sequence is gone, the lobby is in
#pragma once

#include <memory>
#include <utility>

#include "element.h"
#include "region.h"

namespace lanternby::ui {

class Slot {
 public:
  explicit Slot(Element parent) : m_parent(parent) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Destroys the shown component first (so the new one never meets the old one's nodes), then
  // builds the new one and puts its root last in the parent.
  template <class Component, class... Args>
  Component& show(Args&&... args) {
    clear();
    auto component = std::make_unique<Component>(std::forward<Args>(args)...);
    Component& shown = *component;
    static_cast<Region&>(shown).mount(m_parent);
    m_shown = std::move(component);
    return shown;
  }
  // Shows a component built elsewhere (a screen that loaded its data first); null shows nothing.
  template <class Component>
  Component* show(std::unique_ptr<Component> component) {
    clear();
    Component* shown = component.get();
    if (shown) static_cast<Region&>(*shown).mount(m_parent);
    m_shown = std::move(component);
    return shown;
  }
  void clear() { m_shown.reset(); }

  Region* shown() const { return m_shown.get(); }
  Element parent() const { return m_parent; }

 private:
  Element m_parent;
  std::unique_ptr<Region> m_shown;
};

}  // namespace lanternby::ui
