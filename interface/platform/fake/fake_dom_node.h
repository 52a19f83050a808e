// The node record of the fake DOM (internal to fake/: FakeDom and its selector matcher).
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interface/platform/dom.h"

namespace lanternby::fake_dom {

enum class NodeKind { Document, Element, Text };

struct Node {
  NodeId id = 0;
  NodeKind kind = NodeKind::Element;
  std::string tag;  // elements: lower case for HTML, as written for SVG
  Namespace ns = Namespace::Html;
  std::string data;                                             // text nodes
  std::vector<std::pair<std::string, std::string>> attributes;  // in the order first set
  std::vector<std::pair<std::string, std::string>> styles;      // inline style, in order
  std::map<std::string, std::string, std::less<>> computed;     // set by tests
  Node* parent = nullptr;
  std::vector<Node*> children;
  bool strong = false;  // a created node whose handle has not been released

  // form state; nothing = not yet changed from the markup
  std::optional<std::string> value;
  std::optional<bool> checked;
  std::optional<std::pair<int, int>> selection;

  // layout, set by tests
  Rect rect;
  std::optional<Size> clientSize;
  ScrollState scroll;

  bool isElement() const { return kind == NodeKind::Element; }
  bool isText() const { return kind == NodeKind::Text; }

  const std::string* attribute(std::string_view name) const {
    for (const auto& [key, val] : attributes)
      if (key == name) return &val;
    return nullptr;
  }
  bool hasAttribute(std::string_view name) const { return attribute(name) != nullptr; }
  Node* parentElement() const { return parent && parent->isElement() ? parent : nullptr; }
};

// Splits a class attribute into its tokens (ASCII white space separated, duplicates dropped).
std::vector<std::string> classTokens(std::string_view text);

}  // namespace lanternby::fake_dom

namespace lanternby::fake_dom {

// UTF-16 helpers: form controls count offsets in UTF-16 code units, as the browser does.
inline int utf16Length(std::string_view utf8) {
  int units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The byte offset in utf8 of a UTF-16 offset (clamped to the text; never inside a character).
inline std::size_t utf8Offset(std::string_view utf8, int utf16Offset) {
  int units = 0;
  std::size_t i = 0;
  while (i < utf8.size() && units < utf16Offset) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    units += c >= 0xF0 ? 2 : 1;
    i = std::min(utf8.size(), i + length);
  }
  return i;
}

}  // namespace lanternby::fake_dom
