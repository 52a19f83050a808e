/*
 * Turns selector text into lists of compounds joined by combinators, and tests those lists against
 * nodes. Parsing is a recursive descent with one cursor that moves forward, and a piece that
 * cannot be read makes the whole result nullopt. Matching runs right to left: the last compound
 * must fit the node itself, then the earlier ones are looked for among its ancestors. A :not holds
 * a list of its own, so compound matching calls back into list matching. Checked, disabled and
 * focus facts come from the SelectorState handed down through the calls.
 */
#include "fake_dom_selector.h"

#include <algorithm>
#include <cctype>

namespace lanternby::fake_dom {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNameChar(char c) {
  // The cast is needed because std::isalnum is undefined for negative values. Bytes from 0x80 up
  // count as name characters, so a UTF-8 name is read whole without decoding.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  // A nested list stops in front of ')' and leaves it for the :not branch to eat, while a
  // top-level list must use up the text. After a comma another selector is required, so "a,"
  // fails, as does empty text.
  std::optional<SelectorList> list(bool nested) {
    SelectorList selectors;
    while (true) {
      skipSpace();
      auto complex = this->complex();
      if (!complex) return std::nullopt;
      selectors.push_back(std::move(*complex));
      skipSpace();
      if (eat(',')) continue;
      if (nested ? peek() == ')' : atEnd()) return selectors;
      return std::nullopt;
    }
  }

 private:
  std::optional<Complex> complex() {
    Complex result;
    auto first = compound();
    if (!first) return std::nullopt;
    result.compounds.push_back(std::move(*first));
    while (true) {
      // White space is a combinator only if a compound follows it. In "a > b" the '>' wins over
      // the spaces around it, and in "a , b" the space before the comma is dropped.
      bool spaced = skipSpace();
      char combinator = ' ';
      if (eat('>')) {
        combinator = '>';
        skipSpace();
      } else if (!spaced || atEnd() || peek() == ',' || peek() == ')') {
        return result;
      }
      auto next = compound();
      // A combinator without a right-hand side fails here: "a >" finds no compound, and so does "a
      // + b", where the space is taken as a combinator and '+' starts nothing.
      if (!next) return std::nullopt;
      result.combinators.push_back(combinator);
      result.compounds.push_back(std::move(*next));
    }
  }

  std::optional<Compound> compound() {
    Compound result;
    bool any = false;
    if (eat('*')) {
      any = true;
    } else if (isNameChar(peek())) {
      result.tag = name();
      any = true;
    }
    // A type or '*' is accepted just at the front, the other parts in any order and number. An
    // unknown character ends the compound and is left for the callers to accept or reject.
    while (!atEnd()) {
      if (eat('#')) {
        std::string id = name();
        if (id.empty()) return std::nullopt;
        result.ids.push_back(std::move(id));
      } else if (eat('.')) {
        std::string cls = name();
        if (cls.empty()) return std::nullopt;
        result.classes.push_back(std::move(cls));
      } else if (eat('[')) {
        auto test = attribute();
        if (!test) return std::nullopt;
        result.attributes.push_back(std::move(*test));
      } else if (eat(':')) {
        // Pseudo-class names ignore case. For "::before" the second colon yields an empty name,
        // which falls through to the failure at the end of the chain.
        std::string pseudo = lower(name());
        if (pseudo == "not") {
          if (!eat('(')) return std::nullopt;
          auto inner = list(true);
          if (!inner || !eat(')')) return std::nullopt;
          result.nots.push_back(std::move(*inner));
        } else if (pseudo == "first-child") {
          result.pseudos.push_back(Pseudo::FirstChild);
        } else if (pseudo == "last-child") {
          result.pseudos.push_back(Pseudo::LastChild);
        } else if (pseudo == "checked") {
          result.pseudos.push_back(Pseudo::Checked);
        } else if (pseudo == "disabled") {
          result.pseudos.push_back(Pseudo::Disabled);
        } else if (pseudo == "focus") {
          result.pseudos.push_back(Pseudo::Focus);
        } else if (pseudo == "focus-within") {
          result.pseudos.push_back(Pseudo::FocusWithin);
        } else {
          return std::nullopt;
        }
      } else {
        break;
      }
      any = true;
    }
    // Without this, an empty compound would count as one that fits any element.
    if (!any) return std::nullopt;
    return result;
  }

  std::optional<AttributeTest> attribute() {
    skipSpace();
    AttributeTest test;
    test.name = name();
    if (test.name.empty()) return std::nullopt;
    skipSpace();
    // The test still has its default op here, Exists, so [attr] asks just for presence.
    if (eat(']')) return test;
    static constexpr std::pair<char, AttributeTest::Op> kOps[] = {
        {'~', AttributeTest::Op::Includes},  {'^', AttributeTest::Op::Prefix},    {'$', AttributeTest::Op::Suffix},
        {'*', AttributeTest::Op::Substring}, {'|', AttributeTest::Op::DashMatch},
    };
    test.op = AttributeTest::Op::Equals;
    // At most one operator character is taken before the required '='. "[a^=b]" becomes Prefix,
    // "[a=b]" stays Equals, and "[a^b]" fails at the next check.
    for (auto [c, op] : kOps)
      if (eat(c)) {
        test.op = op;
        break;
      }
    if (!eat('=')) return std::nullopt;
    skipSpace();
    if (peek() == '"' || peek() == '\'') {
      // A quoted value runs to the next quote of the same kind; a backslash has no special
      // meaning. It may be empty or hold spaces and brackets, unlike a bare value, which is read
      // as a name and must not be empty.
      char quote = m_text[m_at++];
      std::size_t end = m_text.find(quote, m_at);
      if (end == std::string_view::npos) return std::nullopt;
      test.value = std::string(m_text.substr(m_at, end - m_at));
      m_at = end + 1;
    } else {
      test.value = name();
      if (test.value.empty()) return std::nullopt;
    }
    skipSpace();
    if (!eat(']')) return std::nullopt;
    return test;
  }

  // Returns an empty string, with the cursor unmoved, when no name starts here; callers that need
  // a name check for that.
  std::string name() {
    std::size_t start = m_at;
    while (!atEnd() && isNameChar(m_text[m_at])) ++m_at;
    return std::string(m_text.substr(start, m_at - start));
  }
  bool skipSpace() {
    std::size_t start = m_at;
    while (!atEnd() && isSpace(m_text[m_at])) ++m_at;
    return m_at != start;
  }
  bool eat(char c) {
    if (!atEnd() && m_text[m_at] == c) return ++m_at, true;
    return false;
  }
  // The '\0' at the end is neither a name character nor punctuation the parser looks for, so
  // callers can peek without testing for the end first.
  char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
  bool atEnd() const { return m_at >= m_text.size(); }

  // A view, so the text must outlive the parser. The parsed result holds copies and does not
  // depend on it.
  std::string_view m_text;
  std::size_t m_at = 0;
};

bool attributeMatches(const AttributeTest& test, const Node& node) {
  // Node lookup compares names exactly. For HTML the selector's name is lowered first, so
  // [DATA-Seat] finds data-seat; in other namespaces viewBox and viewbox stay different.
  std::string name = node.ns == Namespace::Html ? lower(test.name) : test.name;
  const std::string* value = node.attribute(name);
  if (!value) return false;
  const std::string& v = *value;
  const std::string& want = test.value;
  switch (test.op) {
    case AttributeTest::Op::Exists:
      return true;
    case AttributeTest::Op::Equals:
      return v == want;
    case AttributeTest::Op::Includes: {
      auto tokens = classTokens(v);
      // An empty operand matches nothing here, nor for prefix, suffix and substring, where a plain
      // string comparison would otherwise accept each value.
      return !want.empty() && std::find(tokens.begin(), tokens.end(), want) != tokens.end();
    }
    case AttributeTest::Op::Prefix:
      return !want.empty() && v.compare(0, want.size(), want) == 0;
    case AttributeTest::Op::Suffix:
      // The size test must come before the subtraction, which would wrap round for a value shorter
      // than the operand and make compare throw.
      return !want.empty() && v.size() >= want.size() && v.compare(v.size() - want.size(), want.size(), want) == 0;
    case AttributeTest::Op::Substring:
      return !want.empty() && v.find(want) != std::string::npos;
    case AttributeTest::Op::DashMatch:
      // Accepts the operand alone or followed by a hyphen: "en" fits "en" and "en-GB", since the
      // first three characters are "en-", but not "english".
      return v == want || v.compare(0, want.size() + 1, want + "-") == 0;
  }
  return false;
}

bool compoundMatches(const Compound& compound, const Node& node, const SelectorState& state) {
  if (!node.isElement()) return false;
  if (!compound.tag.empty()) {
    bool same = node.ns == Namespace::Html ? lower(compound.tag) == node.tag : compound.tag == node.tag;
    if (!same) return false;
  }
  for (const auto& id : compound.ids) {
    const std::string* value = node.attribute("id");
    if (!value || *value != id) return false;
  }
  if (!compound.classes.empty()) {
    const std::string* value = node.attribute("class");
    if (!value) return false;
    auto tokens = classTokens(*value);
    for (const auto& cls : compound.classes)
      if (std::find(tokens.begin(), tokens.end(), cls) == tokens.end()) return false;
  }
  for (const auto& test : compound.attributes)
    if (!attributeMatches(test, node)) return false;
  for (Pseudo pseudo : compound.pseudos) {
    switch (pseudo) {
      case Pseudo::FirstChild:
      case Pseudo::LastChild: {
        // A detached node has no siblings to be compared with and is neither first nor last child.
        if (!node.parent) return false;
        const auto& siblings = node.parent->children;
        auto isElement = [](const Node* n) { return n->isElement(); };
        // Text nodes are skipped, so leading text does not stop an element from being
        // :first-child. The search can be dereferenced because the node is itself an element in
        // its parent's list.
        const Node* edge = pseudo == Pseudo::FirstChild ? *std::find_if(siblings.begin(), siblings.end(), isElement)
                                                        : *std::find_if(siblings.rbegin(), siblings.rend(), isElement);
        if (edge != &node) return false;
        break;
      }
      case Pseudo::Checked:
        if (!state.isChecked(node)) return false;
        break;
      case Pseudo::Disabled:
        if (!state.isDisabled(node)) return false;
        break;
      case Pseudo::Focus:
        if (state.focused() != &node) return false;
        break;
      case Pseudo::FocusWithin: {
        // Climbs from the focused node, starting with that node itself, so an element holding
        // focus also matches :focus-within.
        const Node* focused = state.focused();
        while (focused && focused != &node) focused = focused->parent;
        if (!focused) return false;
        break;
      }
    }
  }
  // One hit in a list rejects the node, so :not(.a, .b) means neither. The inner selectors may
  // have combinators, which are matched from this same node upwards.
  for (const auto& inner : compound.nots)
    if (matches(inner, node, state)) return false;
  return true;
}

// Tests compounds[index] on this node, then recurses leftwards until index 0 has matched.
bool complexMatches(const Complex& complex, std::size_t index, const Node& node, const SelectorState& state) {
  if (!compoundMatches(complex.compounds[index], node, state)) return false;
  if (index == 0) return true;
  char combinator = complex.combinators[index - 1];
  if (combinator == '>') {
    const Node* parent = node.parentElement();
    return parent && complexMatches(complex, index - 1, *parent, state);
  }
  // Each ancestor is tried, not just the nearest fit. For ".a > .b .c" the closest .b may lack an
  // .a parent while a .b further up has one.
  for (const Node* ancestor = node.parentElement(); ancestor; ancestor = ancestor->parentElement())
    if (complexMatches(complex, index - 1, *ancestor, state)) return true;
  return false;
}

}  // namespace

// Keeps the order of first appearance: " b a b " gives b, a. Outer or repeated spaces make no
// empty tokens.
std::vector<std::string> classTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSpace(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !isSpace(text[at])) ++at;
    if (at > start) {
      std::string token(text.substr(start, at - start));
      if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

std::optional<SelectorList> parseSelector(std::string_view text) {
  Parser parser(text);
  return parser.list(false);
}

bool matches(const SelectorList& selector, const Node& element, const SelectorState& state) {
  for (const auto& complex : selector)
    if (complexMatches(complex, complex.compounds.size() - 1, element, state)) return true;
  return false;
}

}  // namespace lanternby::fake_dom
