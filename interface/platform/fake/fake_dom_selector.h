// The fake DOM's selector matcher. It understands the selectors the interface uses:
//   type and *, #id, .class, [attr], [attr=value] (also ~= ^= $= *= |=, values bare or quoted),
//   :not(list), :first-child, :last-child, :checked, :disabled, :focus, :focus-within,
//   compounds of these, the descendant (space) and child (>) combinators, comma-separated lists.
// Anything else fails to parse; the caller treats that as the browser's SyntaxError.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_dom_node.h"

namespace lanternby::fake_dom {

struct Complex;
using SelectorList = std::vector<Complex>;

struct AttributeTest {
  enum class Op { Exists, Equals, Includes, Prefix, Suffix, Substring, DashMatch };
  std::string name;
  Op op = Op::Exists;
  std::string value;
};

enum class Pseudo { FirstChild, LastChild, Checked, Disabled, Focus, FocusWithin };

struct Compound {
  std::string tag;  // empty: any element
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttributeTest> attributes;
  std::vector<Pseudo> pseudos;
  std::vector<SelectorList> nots;
};

struct Complex {
  std::vector<Compound> compounds;  // left to right
  std::vector<char> combinators;    // between compounds[i] and compounds[i + 1]: ' ' or '>'
};

// What matching needs to know beyond the node records.
class SelectorState {
 public:
  virtual ~SelectorState() = default;
  virtual bool isChecked(const Node& node) const = 0;
  virtual bool isDisabled(const Node& node) const = 0;
  virtual const Node* focused() const = 0;
};

std::optional<SelectorList> parseSelector(std::string_view text);
bool matches(const SelectorList& selector, const Node& element, const SelectorState& state);

}  // namespace lanternby::fake_dom
