/*
 * Builds elements, texts and icons through one Dom and remembers what was created, so that it can
 * be let go together. Creation runs through track(), which records the node id before handing back
 * an Element, and function attributes go through listen(), which adds to m_registrations. clear()
 * empties both lists and is also what the destructor calls. classes() stands apart and just joins
 * names into one string.
 */
#include "view.h"

namespace lanternby::ui {

Element View::track(NodeId id) {
  // A zero id is not recorded and comes back as an empty Element, which the child loops below
  // skip.
  if (id) m_nodes.push_back(id);
  return id ? Element(m_dom, id) : Element();
}

Element View::text(std::string_view text) { return track(m_dom.createText(text)); }

Element View::buildElement(std::string_view tag, std::initializer_list<Attr> attributes,
                           std::initializer_list<Child> children) {
  return buildElement(tag, std::span<const Attr>(attributes.begin(), attributes.size()),
                      std::span<const Child>(children.begin(), children.size()));
}

Element View::buildElement(std::string_view tag, std::span<const Attr> attributes, std::span<const Child> children) {
  Element element = track(m_dom.createElement(tag));
  for (const Attr& attribute : attributes) {
    if (const auto* text = std::get_if<std::string>(&attribute.value)) {
      m_dom.setAttribute(element.id(), attribute.name, *text);
    } else if (const auto* flag = std::get_if<bool>(&attribute.value)) {
      // HTML reads an attribute such as disabled as set by its mere presence, so false must write
      // nothing, not the text "false".
      if (*flag) m_dom.setAttribute(element.id(), attribute.name, "");
    } else {
      const auto& handler = std::get<Attr::Handler>(attribute.value);
      listen(element, handler.type, handler.handler);
    }
  }
  for (const Child& child : children) {
    if (const auto* node = std::get_if<Element>(&child.value)) {
      if (*node) element.append(*node);
    } else if (const auto* range = std::get_if<std::vector<Element>>(&child.value)) {
      for (const Element& node : *range)
        if (node) element.append(node);
    } else {
      element.append(text(std::get<std::string>(child.value)));
    }
  }
  return element;
}

Element View::buildIcon(std::span<const std::string_view> paths, std::string_view viewBox, std::string_view className) {
  // Icon nodes need the SVG namespace; a browser does not draw an svg or path made as a plain HTML
  // element.
  Element svg = track(m_dom.createElement("svg", Namespace::Svg));
  svg.setAttr("viewBox", viewBox)
      .setAttr("fill", "none")
      .setAttr("stroke", "currentColor")
      .setAttr("stroke-width", "1.6")
      .setAttr("stroke-linecap", "round")
      .setAttr("stroke-linejoin", "round")
      .setAttr("aria-hidden", "true");
  if (!className.empty()) svg.setAttr("class", className);
  for (std::string_view data : paths) {
    Element path = track(m_dom.createElement("path", Namespace::Svg));
    path.setAttr("d", data);
    svg.append(path);
  }
  return svg;
}

std::string classes(std::initializer_list<ClassName> names) {
  std::string list;
  for (const ClassName& entry : names) {
    // Skipping happens before the separator is added, so {"a", "", "b"} gives "a b" with one
    // space.
    if (!entry.present || entry.name.empty()) continue;
    if (!list.empty()) list += ' ';
    list += entry.name;
  }
  return list;
}

void View::clear() {
  // Listeners go first, while the handles of the nodes they sit on are still held.
  m_registrations.clear();
  for (NodeId id : m_nodes) m_dom.release(id);
  m_nodes.clear();
}

}  // namespace lanternby::ui
