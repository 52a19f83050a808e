// View: the builder a component assembles its markup with, and the owner of what it built.
//
//   auto button = m_view.el("button", {{"class", "portal"}, {"aria-label", "Enter " + name},
//                                      {"onclick", [this, i] { choose(i); }}},
//                           {disc, m_view.el("span", {{"class", "portal__name"}}, {name})});
//
// Attribute values: text is written as is; true sets an empty attribute; false sets nothing; a
// function under an "on…" key registers a handler for the event named by the rest of the key.
// Children are elements, texts or ranges of elements, appended in order; an empty Element is
// skipped (so a child can be optional). Destroying the View (or clear()) removes every listener it
// registered and drops the handles of every node it created; it does not detach nodes from the
// document. A component that lives long and builds as it goes (rows, messages) builds each piece
// in its own Region, so that removing the piece frees it (see region.h, keyed_list.h).
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "element.h"
#include "markup.h"
#include "interface/platform/registration.h"

namespace lanternby::ui {

class View {
 public:
  explicit View(Dom& dom) : m_dom(dom) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() { clear(); }

  Dom& dom() { return m_dom; }

  Element buildElement(std::string_view tag, std::initializer_list<Attr> attributes = {},
                       std::initializer_list<Child> children = {});
  Element buildElement(std::string_view tag, std::span<const Attr> attributes, std::span<const Child> children);
  // The short name screens write.
  Element el(std::string_view tag, std::initializer_list<Attr> attributes = {},
             std::initializer_list<Child> children = {}) {
    return buildElement(tag, attributes, children);
  }
  // A stroked vector icon: no fill, current colour, stroke width 1.6, round caps and joins.
  Element buildIcon(std::span<const std::string_view> paths, std::string_view viewBox = "0 0 24 24",
                    std::string_view className = {});
  Element buildIcon(std::initializer_list<std::string_view> paths, std::string_view viewBox = "0 0 24 24",
                    std::string_view className = {}) {
    return buildIcon(std::span<const std::string_view>(paths.begin(), paths.size()), viewBox, className);
  }
  Element text(std::string_view text);

  // An existing node (the stage, the body) seen through this view; neither it nor its handle is
  // owned by the view.
  Element adopt(NodeId id) { return id ? Element(m_dom, id) : Element(); }
  Element byId(std::string_view id) { return adopt(m_dom.getElementById(id)); }

  // A listener owned by this view.
  void listen(NodeId target, std::string_view type, EventHandler handler, ListenOptions options = {}) {
    m_registrations += m_dom.listen(target, type, std::move(handler), options);
  }
  void listen(const Element& target, std::string_view type, EventHandler handler, ListenOptions options = {}) {
    listen(target.id(), type, std::move(handler), options);
  }

  // Removes every listener this view registered; the nodes stay held.
  void stopListening() { m_registrations.clear(); }
  // Removes every listener and drops every handle this view holds.
  void clear();
  bool empty() const { return m_nodes.empty() && m_registrations.empty(); }

 private:
  Element track(NodeId id);

  Dom& m_dom;
  std::vector<NodeId> m_nodes;
  Registrations m_registrations;
};

}  // namespace lanternby::ui
