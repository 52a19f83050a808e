// Element: a light, copyable view of one node of the document (a Dom and a handle). It owns
// nothing; the View (or Region) that built it owns its handle and listeners.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/platform/dom.h"

namespace lanternby::ui {

// An empty Element has no Dom and id 0. Test it with operator bool first: apart from id, the bool
// test and comparison, the members go through m_dom and need a node. Copies refer to the same
// node, so an edit through one shows through all.
class Element {
 public:
  Element() = default;
  // Id 0 drops the Dom as well, so an Element built from a failed lookup equals a default one.
  Element(Dom& dom, NodeId id) : m_dom(id ? &dom : nullptr), m_id(id) {}

  NodeId id() const { return m_id; }
  Dom& dom() const { return *m_dom; }
  explicit operator bool() const { return m_id != 0; }
  // Only the ids are compared, not the Dom, so comparing elements of different documents says
  // nothing useful.
  bool operator==(const Element& other) const { return m_id == other.m_id; }

  // Chainable edits.
  Element& addClass(std::string_view name) {
    m_dom->addClass(m_id, name);
    return *this;
  }
  Element& removeClass(std::string_view name) {
    m_dom->removeClass(m_id, name);
    return *this;
  }
  // Returns the Dom's answer instead of the element, so it ends a chain; setClass is the chainable
  // form.
  bool toggleClass(std::string_view name, std::optional<bool> force = {}) {
    return m_dom->toggleClass(m_id, name, force);
  }
  // Adds the class when present, removes it otherwise.
  Element& setClass(std::string_view name, bool present) {
    m_dom->toggleClass(m_id, name, present);
    return *this;
  }
  bool hasClass(std::string_view name) const { return m_dom->hasClass(m_id, name); }
  Element& setAttr(std::string_view name, std::string_view value) {
    m_dom->setAttribute(m_id, name, value);
    return *this;
  }
  Element& removeAttr(std::string_view name) {
    m_dom->removeAttribute(m_id, name);
    return *this;
  }
  std::optional<std::string> attr(std::string_view name) const { return m_dom->getAttribute(m_id, name); }
  Element& setText(std::string_view text) {
    m_dom->setTextContent(m_id, text);
    return *this;
  }
  std::string text() const { return m_dom->textContent(m_id); }
  Element& setStyle(std::string_view property, std::string_view value) {
    m_dom->setStyle(m_id, property, value);
    return *this;
  }
  std::string style(std::string_view property) const { return m_dom->getStyle(m_id, property); }

  // Tree.
  Element& append(const Element& child) {
    m_dom->appendChild(m_id, child.m_id);
    return *this;
  }
  // Inserts child before reference, or last when reference is empty.
  Element& insertBefore(const Element& child, const Element& reference) {
    // An empty reference is passed to the Dom as id 0.
    m_dom->insertBefore(m_id, child.m_id, reference.m_id);
    return *this;
  }
  Element parent() const { return wrap(m_dom->parentOf(m_id)); }
  void remove() { m_dom->removeNode(m_id); }
  // An empty other gives false before the Dom is asked, but this element must itself be non-empty.
  bool contains(const Element& other) const { return other && m_dom->contains(m_id, other.m_id); }
  bool isConnected() const { return m_dom->isConnected(m_id); }
  Element closest(std::string_view selector) const { return wrap(m_dom->closest(m_id, selector)); }
  Element query(std::string_view selector) const { return wrap(m_dom->querySelector(m_id, selector)); }
  // The elements are gathered into a new vector, so changing the tree afterwards does not alter
  // the list.
  std::vector<Element> queryAll(std::string_view selector) const {
    std::vector<Element> found;
    for (NodeId id : m_dom->querySelectorAll(m_id, selector)) found.push_back(wrap(id));
    return found;
  }

  // Form state, focus, layout.
  std::string value() const { return m_dom->value(m_id); }
  Element& setValue(std::string_view value) {
    m_dom->setValue(m_id, value);
    return *this;
  }
  void focus(bool preventScroll = false) { m_dom->focus(m_id, preventScroll); }
  bool hasFocus() const { return m_dom->activeElement() == m_id; }
  Rect rect() const { return m_dom->boundingRect(m_id); }

 private:
  // Turns the Dom's id 0 into an empty Element, which is how parent, closest and query report that
  // nothing was found.
  Element wrap(NodeId id) const { return id ? Element(*m_dom, id) : Element(); }

  Dom* m_dom = nullptr;
  NodeId m_id = 0;
};

}  // namespace lanternby::ui
