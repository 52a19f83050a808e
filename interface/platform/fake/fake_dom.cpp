/*
 * Keeps a small document tree in memory and answers DOM calls on it: edits, selector queries, form
 * state, focus, events, scrolling, animations and markup. Callers hold numeric ids; find and
 * findElement turn an id into a node and count a bad one in m_invalidUses instead of throwing.
 * m_nodes owns the nodes while parent and child links are plain pointers, so taking a node out of
 * the tree does not destroy it; collectGarbage does, once release has dropped the caller's hold.
 * Focus and size changes reach handlers at once through dispatchEvent, scroll events through a
 * scheduler task. Tasks and timers hold a weak copy of m_alive and do nothing once the object is
 * gone.
 */
#include "fake_dom.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "fake_dom_selector.h"

namespace lanternby {

using fake_dom::NodeKind;

namespace {

std::string lower(std::string_view text) {
  // Each byte goes through unsigned char because tolower is undefined for negative values, which a
  // plain char can hold in non-ASCII text.
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// White space is only remembered, then written before the next visible character, so leading and
// trailing runs vanish: "  a \n b  " becomes "a b".
std::string collapse(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Custom properties such as --Main-Color are case-sensitive in CSS and stay as written; other
// names are lowered so that "COLOR" and "color" share one entry.
std::string normalizedProperty(std::string_view property) {
  return property.substr(0, 2) == "--" ? std::string(property) : lower(property);
}

// Takes the number at the front and ignores what follows: " 3px" gives 3, "-1" gives -1, while a
// missing, blank or non-numeric value gives nothing, which callers treat as no tabindex at all.
std::optional<long> parseTabIndex(const std::string* value) {
  if (!value) return std::nullopt;
  std::string text(trim(*value));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return number;
}

// Attribute values are written inside double quotes, so there the quote is escaped and < and > are
// left alone; in text it is the other way round. The ampersand is escaped in both.
void escapeInto(std::string_view text, std::string& out, bool attribute) {
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<' && !attribute)
      out += "&lt;";
    else if (c == '>' && !attribute)
      out += "&gt;";
    else if (c == '"' && attribute)
      out += "&quot;";
    else
      out += c;
  }
}

}  // namespace

// The pieces of state the selector matcher reads.
class FakeDom::State final : public fake_dom::SelectorState {
 public:
  // Keeps only a reference, so a State must not outlive the dom; each query builds one on the
  // stack and reads the current focus and form state through it.
  explicit State(const FakeDom& dom) : m_dom(dom) {}
  bool isChecked(const Node& node) const override { return m_dom.checkedState(node); }
  bool isDisabled(const Node& node) const override { return m_dom.disabled(node); }
  const Node* focused() const override { return m_dom.m_focused; }

 private:
  const FakeDom& m_dom;
};

FakeDom::FakeDom(Scheduler* scheduler) : m_scheduler(scheduler) {
  auto document = std::make_unique<Node>();
  document->id = kDocumentTarget;
  document->kind = NodeKind::Document;
  // The document is the root that keeps html, head and body alive in collectGarbage; these three
  // are not strong themselves.
  document->strong = true;
  m_document = document.get();
  m_nodes.emplace(kDocumentTarget, std::move(document));

  m_html = make(NodeKind::Element);
  m_html->tag = "html";
  m_head = make(NodeKind::Element);
  m_head->tag = "head";
  m_body = make(NodeKind::Element);
  m_body->tag = "body";
  // Calls insert directly because canInsert accepts only an element as parent, which would refuse
  // the document.
  insert(*m_document, *m_html, nullptr);
  insert(*m_html, *m_head, nullptr);
  insert(*m_html, *m_body, nullptr);
}

FakeDom::~FakeDom() {
  // Handlers and animation callbacks may own objects that unregister from this DOM when they
  // die: take the tables apart first.
  for (auto& [id, entry] : m_animations)
    if (entry.timer && m_scheduler) m_scheduler->clearTimeout(entry.timer);
  // The tables are moved into locals and the members cleared, so a handler's captured object that
  // calls removeListener while dying finds an empty table and returns. The locals are destroyed at
  // the end of this body, while m_nodes and the other members still exist.
  auto animations = std::move(m_animations);
  auto listeners = std::move(m_listeners);
  auto targetListeners = std::move(m_targetListeners);
  m_animations.clear();
  m_listeners.clear();
  m_targetListeners.clear();
}

// --- lookups ---

FakeDom::Node* FakeDom::make(NodeKind kind) {
  auto node = std::make_unique<Node>();
  node->id = m_nextNode++;
  node->kind = kind;
  Node* raw = node.get();
  m_nodes.emplace(raw->id, std::move(node));
  return raw;
}

// Each miss adds one to m_invalidUses, so code that may meet a dead id on purpose should check
// isAlive first.
FakeDom::Node* FakeDom::find(NodeId id) {
  auto it = m_nodes.find(id);
  if (it == m_nodes.end()) {
    ++m_invalidUses;
    return nullptr;
  }
  return it->second.get();
}

// A text or document id counts as one invalid use, just like an unknown id, since each failing
// path adds only one.
FakeDom::Node* FakeDom::findElement(NodeId id) {
  Node* node = find(id);
  if (node && !node->isElement()) {
    ++m_invalidUses;
    return nullptr;
  }
  return node;
}

// Climbs to the top of the node's tree; a detached subtree ends at its own root, not at
// m_document.
bool FakeDom::connected(const Node& node) const {
  const Node* at = &node;
  while (at->parent) at = at->parent;
  return at == m_document;
}

// Returns a list taken in advance, so callers may change the tree while they walk it. Children are
// pushed in reverse so that the first one is popped first: a root with A (holding C) and B gives
// root, A, C, B.
std::vector<FakeDom::Node*> FakeDom::preorder(Node& root) const {
  std::vector<Node*> out;
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    out.push_back(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// --- tree ---

NodeId FakeDom::createElement(std::string_view tag, Namespace ns) {
  Node* node = make(NodeKind::Element);
  node->tag = ns == Namespace::Html ? lower(tag) : std::string(tag);
  node->ns = ns;
  // The caller now holds the id, so the node survives collection outside the tree until release is
  // called.
  node->strong = true;
  return node->id;
}

NodeId FakeDom::createText(std::string_view text) {
  Node* node = make(NodeKind::Text);
  node->data = std::string(text);
  node->strong = true;
  return node->id;
}

// Climbs from the parent to the root looking for the child, since a node placed under its own
// descendant would make a loop that the parent walks never leave. A refusal is counted in
// m_hierarchyErrors and changes nothing.
bool FakeDom::canInsert(Node& parent, Node& child) {
  bool ok = parent.isElement() && child.kind != NodeKind::Document;
  for (Node* at = &parent; ok && at; at = at->parent)
    if (at == &child) ok = false;  // a node into itself or its own descendant
  if (!ok) ++m_hierarchyErrors;
  return ok;
}

// Unlinks the node but keeps it in m_nodes with its own subtree intact. If the focused node is
// this one or lies below it, the focus is dropped too.
void FakeDom::detach(Node& node) {
  if (!node.parent) return;
  if (m_focused) {
    for (Node* at = m_focused; at; at = at->parent)
      if (at == &node) {
        m_focused = nullptr;  // the focus fix-up: back to the body, without events
        break;
      }
  }
  auto& siblings = node.parent->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), &node));
  node.parent = nullptr;
}

// Moves the child without any check, so callers run canInsert first. before must be a child of
// parent or null, which appends.
void FakeDom::insert(Node& parent, Node& child, Node* before) {
  detach(child);
  auto& children = parent.children;
  // Searched after the detach, because removing the child from this same vector would invalidate
  // an earlier iterator.
  auto at = before ? std::find(children.begin(), children.end(), before) : children.end();
  children.insert(at, &child);
  child.parent = &parent;
}

void FakeDom::appendChild(NodeId parentId, NodeId childId) {
  Node* parent = find(parentId);
  Node* child = find(childId);
  if (!parent || !child || !canInsert(*parent, *child)) return;
  insert(*parent, *child, nullptr);
}

void FakeDom::insertBefore(NodeId parentId, NodeId childId, NodeId referenceId) {
  // Reference 0 means append, as a null reference does in the DOM, and must be handled before find
  // would count it as invalid.
  if (!referenceId) return appendChild(parentId, childId);
  Node* parent = find(parentId);
  Node* child = find(childId);
  Node* reference = find(referenceId);
  if (!parent || !child || !reference) return;
  if (reference->parent != parent) {
    ++m_hierarchyErrors;  // NotFoundError
    return;
  }
  if (!canInsert(*parent, *child)) return;
  // Without this step insert would detach the reference and then append at the end: with children
  // A, B, C, inserting B before B picks C here and B keeps its place.
  if (reference == child) {  // the reference becomes the node after the child
    auto& siblings = parent->children;
    auto next = std::find(siblings.begin(), siblings.end(), child) + 1;
    reference = next == siblings.end() ? nullptr : *next;
  }
  insert(*parent, *child, reference);
}

void FakeDom::removeNode(NodeId id) {
  if (Node* node = find(id)) detach(*node);
}

void FakeDom::replaceChildren(NodeId parentId, std::span<const NodeId> childIds) {
  Node* parent = find(parentId);
  if (!parent) return;
  std::vector<Node*> children;
  // All ids are checked before the first change, so one bad id leaves the old children in place.
  for (NodeId id : childIds) {
    Node* child = find(id);
    if (!child || !canInsert(*parent, *child)) return;
    children.push_back(child);
  }
  for (Node* child : children) detach(*child);
  while (!parent->children.empty()) detach(*parent->children.back());
  // An id given twice ends up once, at its last position, because insert detaches before it
  // appends: A, B, A gives B, A.
  for (Node* child : children) insert(*parent, *child, nullptr);
}

NodeId FakeDom::parentOf(NodeId id) {
  Node* node = find(id);
  return node && node->parent ? node->parent->id : 0;
}

std::vector<NodeId> FakeDom::childrenOf(NodeId id) {
  std::vector<NodeId> ids;
  if (Node* node = find(id))
    for (Node* child : node->children) ids.push_back(child->id);
  return ids;
}

// A node contains itself, since the climb starts at the node and not at its parent.
bool FakeDom::contains(NodeId ancestorId, NodeId nodeId) {
  Node* ancestor = find(ancestorId);
  Node* node = find(nodeId);
  if (!ancestor || !node) return false;
  for (Node* at = node; at; at = at->parent)
    if (at == ancestor) return true;
  return false;
}

bool FakeDom::isConnected(NodeId id) {
  Node* node = find(id);
  return node && connected(*node);
}

// Searches the connected tree only, and with duplicate ids returns the first in document order.
NodeId FakeDom::getElementById(std::string_view id) {
  for (Node* node : preorder(*m_document))
    if (node->isElement())
      if (const std::string* value = node->attribute("id"); value && *value == id) return node->id;
  return 0;
}

// Unsupported or invalid text is counted and printed, and the caller then answers as if nothing
// matched, so a test can check the error count to tell the two apart.
std::optional<fake_dom::SelectorList> FakeDom::selector(std::string_view text) {
  auto parsed = fake_dom::parseSelector(text);
  if (!parsed) {
    ++m_selectorErrors;
    std::fprintf(stderr, "FakeDom: unsupported or invalid selector \"%.*s\"\n", static_cast<int>(text.size()),
                 text.data());
  }
  return parsed;
}

NodeId FakeDom::closest(NodeId id, std::string_view text) {
  Node* node = find(id);
  auto parsed = selector(text);
  if (!node || !parsed) return 0;
  State state(*this);
  // A text node cannot match itself, so the climb starts at its parent element; an element is
  // tested before its ancestors.
  for (Node* at = node->isElement() ? node : node->parentElement(); at; at = at->parentElement())
    if (fake_dom::matches(*parsed, *at, state)) return at->id;
  return 0;
}

bool FakeDom::matches(NodeId id, std::string_view text) {
  Node* node = findElement(id);
  auto parsed = selector(text);
  return node && parsed && fake_dom::matches(*parsed, *node, State(*this));
}

void FakeDom::collectMatches(Node& root, const fake_dom::SelectorList& parsed, std::vector<NodeId>& out,
                             bool firstOnly) {
  State state(*this);
  for (Node* node : preorder(root)) {
    // The root is left out because a query returns descendants only.
    if (node == &root || !node->isElement()) continue;
    if (fake_dom::matches(parsed, *node, state)) {
      out.push_back(node->id);
      if (firstOnly) return;
    }
  }
}

NodeId FakeDom::querySelector(NodeId rootId, std::string_view text) {
  Node* root = find(rootId);
  auto parsed = selector(text);
  if (!root || !parsed) return 0;
  std::vector<NodeId> found;
  collectMatches(*root, *parsed, found, true);
  return found.empty() ? 0 : found.front();
}

std::vector<NodeId> FakeDom::querySelectorAll(NodeId rootId, std::string_view text) {
  Node* root = find(rootId);
  auto parsed = selector(text);
  std::vector<NodeId> found;
  if (root && parsed) collectMatches(*root, *parsed, found, false);
  return found;
}

// HTML names come back in lower case, as createElement stored them, not in the upper case that a
// browser's tagName gives.
std::string FakeDom::tagName(NodeId id) {
  Node* node = find(id);
  if (!node) return {};
  if (node->isText()) return "#text";
  if (node->kind == NodeKind::Document) return "#document";
  return node->tag;
}

// Ends the caller's hold but removes nothing: the node stays while its tree has another strong
// node or a running animation. The document and its three fixed elements get true here, so
// releasing them has no effect.
void FakeDom::release(NodeId id) {
  if (Node* node = find(id))
    node->strong = node->kind == NodeKind::Document || node == m_html || node == m_head || node == m_body;
}

// --- attributes, classes, text, style ---

void FakeDom::setAttribute(NodeId id, std::string_view rawName, std::string_view value) {
  Node* node = findElement(id);
  if (!node) return;
  std::string name = node->ns == Namespace::Html ? lower(rawName) : std::string(rawName);
  // Parses into node->styles while the attribute keeps the text exactly as given; a later setStyle
  // rewrites that text from the list.
  if (name == "style") parseStyleAttribute(*node, value);
  for (auto& [key, existing] : node->attributes)
    if (key == name) {
      existing = std::string(value);
      return;
    }
  // New attributes go to the end and changed ones keep their place, so the markup order is the
  // order of first setting.
  node->attributes.emplace_back(std::move(name), std::string(value));
}

void FakeDom::removeAttribute(NodeId id, std::string_view rawName) {
  Node* node = findElement(id);
  if (!node) return;
  std::string name = node->ns == Namespace::Html ? lower(rawName) : std::string(rawName);
  if (name == "style") node->styles.clear();
  std::erase_if(node->attributes, [&](const auto& entry) { return entry.first == name; });
}

std::optional<std::string> FakeDom::getAttribute(NodeId id, std::string_view rawName) {
  Node* node = findElement(id);
  if (!node) return std::nullopt;
  std::string name = node->ns == Namespace::Html ? lower(rawName) : std::string(rawName);
  if (const std::string* value = node->attribute(name)) return *value;
  return std::nullopt;
}

void FakeDom::setClasses(Node& node, const std::vector<std::string>& tokens) {
  std::string text;
  for (const auto& token : tokens) text += (text.empty() ? "" : " ") + token;
  // Writes even an empty list, so removing the last class leaves class="" rather than no
  // attribute.
  setAttribute(node.id, "class", text);
}

// classList refuses an empty token or one with white space (SyntaxError, InvalidCharacterError).
static bool validToken(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
}

void FakeDom::addClass(NodeId id, std::string_view name) {
  Node* node = findElement(id);
  if (!node || !validToken(name)) return;
  const std::string* current = node->attribute("class");
  auto tokens = fake_dom::classTokens(current ? *current : "");
  if (std::find(tokens.begin(), tokens.end(), name) == tokens.end()) tokens.emplace_back(name);
  setClasses(*node, tokens);
}

void FakeDom::removeClass(NodeId id, std::string_view name) {
  Node* node = findElement(id);
  if (!node) return;
  const std::string* current = node->attribute("class");
  if (!current || !validToken(name)) return;  // no attribute is created
  auto tokens = fake_dom::classTokens(*current);
  // Removes each occurrence, so a name written twice in the attribute is gone after one call.
  std::erase(tokens, std::string(name));
  setClasses(*node, tokens);
}

// Without force the class is flipped; with force it is only added or only removed. The result is
// the wanted state, so toggling a present class returns false.
bool FakeDom::toggleClass(NodeId id, std::string_view name, std::optional<bool> force) {
  if (!validToken(name)) return false;
  bool present = hasClass(id, name);
  bool wanted = force.value_or(!present);
  if (wanted && !present) addClass(id, name);
  if (!wanted && present) removeClass(id, name);
  return wanted;
}

bool FakeDom::hasClass(NodeId id, std::string_view name) {
  Node* node = findElement(id);
  if (!node) return false;
  const std::string* current = node->attribute("class");
  if (!current) return false;
  auto tokens = fake_dom::classTokens(*current);
  return std::find(tokens.begin(), tokens.end(), name) != tokens.end();
}

void FakeDom::setTextContent(NodeId id, std::string_view text) {
  Node* node = find(id);
  if (!node) return;
  if (node->isText()) {
    node->data = std::string(text);
    return;
  }
  if (!node->isElement()) return;
  while (!node->children.empty()) detach(*node->children.back());
  if (!text.empty()) {
    Node* child = make(NodeKind::Text);
    child->data = std::string(text);
    insert(*node, *child, nullptr);
  }
}

std::string FakeDom::text(const Node& node) const {
  if (node.isText()) return node.data;
  std::string out;
  for (const Node* child : node.children) out += text(*child);
  return out;
}

std::string FakeDom::textContent(NodeId id) {
  Node* node = find(id);
  return node && node->kind != NodeKind::Document ? text(*node) : std::string();
}

// Rebuilds the attribute from the list, for example "color: red; width: 10px;". When the last
// property goes, an empty style attribute remains.
void FakeDom::syncStyleAttribute(Node& node) {
  std::string text;
  for (const auto& [property, value] : node.styles) text += (text.empty() ? "" : " ") + property + ": " + value + ";";
  for (auto& [key, existing] : node.attributes)
    if (key == "style") {
      existing = text;
      return;
    }
  node.attributes.emplace_back("style", text);
}

void FakeDom::parseStyleAttribute(Node& node, std::string_view text) {
  node.styles.clear();
  while (!text.empty()) {
    std::size_t semicolon = text.find(';');
    std::string_view declaration = text.substr(0, semicolon);
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    // Splits at the first colon, so a value may contain more of them.
    std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    std::string property = normalizedProperty(trim(declaration.substr(0, colon)));
    std::string value(trim(declaration.substr(colon + 1)));
    if (property.empty() || value.empty()) continue;
    // The last declaration wins and moves to the end: "color: red; top: 0; COLOR: blue" leaves
    // top, then color with blue. One with an empty value was skipped above and leaves the earlier
    // value alone.
    std::erase_if(node.styles, [&](const auto& entry) { return entry.first == property; });
    node.styles.emplace_back(std::move(property), std::move(value));
  }
}

void FakeDom::setStyle(NodeId id, std::string_view rawProperty, std::string_view rawValue) {
  Node* node = findElement(id);
  if (!node) return;
  std::string property = normalizedProperty(rawProperty);
  std::string value(trim(rawValue));
  auto it = std::find_if(node->styles.begin(), node->styles.end(), [&](const auto& e) { return e.first == property; });
  // An empty or blank value removes the property, as in a browser's style object.
  if (value.empty()) {
    if (it != node->styles.end()) node->styles.erase(it);
  } else if (it != node->styles.end()) {
    it->second = value;
  } else {
    node->styles.emplace_back(property, value);
  }
  syncStyleAttribute(*node);
}

std::string FakeDom::getStyle(NodeId id, std::string_view rawProperty) {
  Node* node = findElement(id);
  if (!node) return {};
  std::string property = normalizedProperty(rawProperty);
  for (const auto& [key, value] : node->styles)
    if (key == property) return value;
  return {};
}

// There is no cascade: a value from setComputedStyle comes first, then the inline style, otherwise
// the result is empty.
std::string FakeDom::computedStyle(NodeId id, std::string_view property) {
  Node* node = findElement(id);
  if (!node) return {};
  if (auto it = node->computed.find(normalizedProperty(property)); it != node->computed.end()) return it->second;
  return getStyle(id, property);
}

// --- form controls ---

namespace {
bool isTag(const fake_dom::Node& node, std::string_view tag) {
  return node.isElement() && node.ns == Namespace::Html && node.tag == tag;
}
// A missing type counts as "text"; any other value is passed on in lower case, known or not.
std::string inputType(const fake_dom::Node& node) {
  const std::string* type = node.attribute("type");
  return type ? lower(*type) : "text";
}
}  // namespace

bool FakeDom::isTextControl(NodeId id) {
  Node* node = findElement(id);
  if (!node) return false;
  if (isTag(*node, "textarea")) return true;
  if (!isTag(*node, "input")) return false;
  static constexpr std::string_view kTextTypes[] = {"text", "search", "url", "tel", "email", "password"};
  std::string type = inputType(*node);
  return std::find(std::begin(kTextTypes), std::end(kTextTypes), type) != std::end(kTextTypes);
}

// The climb starts at the node, so a form is its own form; the result is 0 outside any form.
NodeId FakeDom::formOf(NodeId id) {
  Node* node = find(id);
  for (Node* at = node; at; at = at->parent)
    if (isTag(*at, "form")) return at->id;
  return 0;
}

// A value stored by setValue wins over the markup for inputs, textareas and selects. An option has
// only its markup: the value attribute, or else its text with white space collapsed.
std::string FakeDom::value(NodeId id) {
  Node* node = findElement(id);
  if (!node) return {};
  if (isTag(*node, "textarea")) return node->value ? *node->value : text(*node);
  if (isTag(*node, "option")) {
    const std::string* attr = node->attribute("value");
    return attr ? *attr : collapse(text(*node));
  }
  if (isTag(*node, "select")) {
    std::vector<Node*> options;
    for (Node* child : preorder(*node))
      if (isTag(*child, "option")) options.push_back(child);
    if (node->value) return *node->value;
    // With nothing stored, the first option marked selected counts, then the first option at all,
    // then an empty string.
    for (Node* option : options)
      if (option->hasAttribute("selected")) return value(option->id);
    return options.empty() ? "" : value(options.front()->id);
  }
  if (node->value) return *node->value;
  const std::string* attr = node->attribute("value");
  if (attr) return *attr;
  // A checkbox or radio without a value attribute submits "on" in HTML.
  if (isTag(*node, "input") && (inputType(*node) == "checkbox" || inputType(*node) == "radio")) return "on";
  return {};
}

void FakeDom::setValue(NodeId id, std::string_view text) {
  Node* node = findElement(id);
  if (!node) return;
  if (isTag(*node, "select")) {
    bool found = false;
    for (Node* child : preorder(*node))
      if (isTag(*child, "option") && value(child->id) == text) found = true;
    // A text that no option has is stored as an empty string, so value then returns "" and does
    // not fall back to the first option.
    node->value = found ? std::string(text) : std::string();
    return;
  }
  node->value = std::string(text);
  int end = fake_dom::utf16Length(text);
  // The caret goes to the end of the new text: after "abc" the selection is 3, 3.
  node->selection = std::pair{end, end};
}

bool FakeDom::checkedState(const Node& node) const {
  if (isTag(node, "option")) return node.hasAttribute("selected");
  // The state set by setChecked wins, even when false; the attribute is only the initial state.
  return node.checked ? *node.checked : node.hasAttribute("checked");
}

bool FakeDom::checked(NodeId id) {
  Node* node = findElement(id);
  return node && checkedState(*node);
}

// A group is the radios with the same name and the same form, or outside any form within the same
// tree. A radio without a name has no group, so nothing else is unchecked.
void FakeDom::uncheckGroup(Node& radio) {
  const std::string* name = radio.attribute("name");
  if (!name || name->empty()) return;
  Node* scope = &radio;
  NodeId form = formOf(radio.id);
  if (form) {
    scope = m_nodes.at(form).get();
  } else {
    while (scope->parent) scope = scope->parent;
  }
  for (Node* other : preorder(*scope)) {
    if (other == &radio || !isTag(*other, "input") || inputType(*other) != "radio") continue;
    // The form is compared again because a walk from the tree root also meets radios that sit
    // inside forms; those belong to other groups.
    const std::string* otherName = other->attribute("name");
    if (otherName && *otherName == *name && formOf(other->id) == form) other->checked = false;
  }
}

void FakeDom::setChecked(NodeId id, bool checked) {
  Node* node = findElement(id);
  if (!node) return;
  node->checked = checked;
  if (checked && isTag(*node, "input") && inputType(*node) == "radio") uncheckGroup(*node);
}

std::pair<int, int> FakeDom::selection(NodeId id) {
  // Rejects bad ids and other controls, so the at call below cannot throw.
  if (!isTextControl(id)) return {0, 0};
  Node* node = m_nodes.at(id).get();
  int length = fake_dom::utf16Length(value(id));
  auto [start, end] = node->selection.value_or(std::pair{length, length});
  // Clamped on reading because a textarea's text can shrink through setTextContent without
  // touching the selection: 2, 5 over three characters reads as 2, 3.
  return {std::min(start, length), std::min(end, length)};
}

void FakeDom::setSelection(NodeId id, int start, int end) {
  if (!isTextControl(id)) return;
  int length = fake_dom::utf16Length(value(id));
  // The end is clamped first and then limits the start, so 7, 3 over five characters becomes 3, 3
  // and the start never passes the end.
  end = std::clamp(end, 0, length);
  start = std::clamp(start, 0, end);
  m_nodes.at(id)->selection = std::pair{start, end};
}

// --- focus ---

bool FakeDom::disabled(const Node& node) const {
  if (!node.isElement() || node.ns != Namespace::Html) return false;
  static constexpr std::string_view kControls[] = {"button", "input", "select", "textarea", "option", "fieldset"};
  // Other elements ignore the attribute, so a div with disabled can still be focused through its
  // tabindex.
  if (std::find(std::begin(kControls), std::end(kControls), node.tag) == std::end(kControls)) return false;
  return node.hasAttribute("disabled");
}

bool FakeDom::isDisabled(NodeId id) {
  Node* node = findElement(id);
  return node && disabled(*node);
}

bool FakeDom::focusable(const Node& node) const {
  // Tested before tabindex, which therefore cannot make a disabled or detached element focusable.
  if (!node.isElement() || !connected(node) || disabled(node)) return false;
  for (const Node* at = &node; at && at->isElement(); at = at->parent)
    if (at->hasAttribute("inert") || at->hasAttribute("hidden")) return false;
  // Any number will do: a negative one allows focus from code, and tabOrder leaves it out.
  if (parseTabIndex(node.attribute("tabindex"))) return true;
  if (node.ns == Namespace::Svg) return node.tag == "a" && node.hasAttribute("href");
  if (node.tag == "button" || node.tag == "select" || node.tag == "textarea" || node.tag == "iframe") return true;
  if (node.tag == "input") return inputType(node) != "hidden";
  if (node.tag == "a" || node.tag == "area") return node.hasAttribute("href");
  if (const std::string* editable = node.attribute("contenteditable")) return lower(*editable) != "false";
  return false;
}

bool FakeDom::isFocusable(NodeId id) {
  Node* node = find(id);
  return node && focusable(*node);
}

// Positive indexes come first in rising order, then 0 and missing ones in document order. With A
// 2, B none, C 1, D 2 and E -1 the result is C, A, D, B.
std::vector<NodeId> FakeDom::tabOrder() {
  std::vector<std::pair<long, NodeId>> positive;
  std::vector<NodeId> ordinary;
  for (Node* node : preorder(*m_document)) {
    if (!focusable(*node)) continue;
    auto index = parseTabIndex(node->attribute("tabindex"));
    if (index && *index < 0) continue;
    if (index && *index > 0)
      positive.emplace_back(*index, node->id);
    else
      ordinary.push_back(node->id);
  }
  // The stable sort keeps document order among equal indexes.
  std::stable_sort(positive.begin(), positive.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NodeId> order;
  for (const auto& [index, id] : positive) order.push_back(id);
  order.insert(order.end(), ordinary.begin(), ordinary.end());
  return order;
}

void FakeDom::fireFocusEvent(Node& node, std::string_view type, bool bubbles, Node* related) {
  DomEvent event;
  event.type = std::string(type);
  event.cancelable = false;
  event.relatedTarget = related ? related->id : 0;
  dispatchEvent(node.id, event, bubbles);
}

// The order is blur, focusout, focus, focusin, each run at once. A null next only takes the focus
// away. Handlers may change the focus or the tree, so the state is checked again between the
// steps.
void FakeDom::changeFocus(Node* next) {
  Node* previous = m_focused;
  if (previous) {
    m_focused = nullptr;  // during blur the body is the active element
    NodeId previousId = previous->id;
    fireFocusEvent(*previous, "blur", false, next);
    if (isAlive(previousId)) fireFocusEvent(*previous, "focusout", true, next);
    if (m_focused) return;  // a handler moved the focus elsewhere
  }
  // Checked again after the blur handlers, which may have disabled, hidden or removed the target.
  if (!next || !focusable(*next)) return;
  m_focused = next;
  fireFocusEvent(*next, "focus", false, previous);
  // If the focus handler moved the focus on, that nested call has sent its own events and this
  // focusin would be out of date.
  if (m_focused == next) fireFocusEvent(*next, "focusin", true, previous);
}

void FakeDom::focus(NodeId id, bool /*preventScroll*/) {
  Node* node = findElement(id);
  if (!node || !focusable(*node) || node == m_focused) return;
  changeFocus(node);
}

void FakeDom::blur(NodeId id) {
  Node* node = findElement(id);
  if (node && node == m_focused) changeFocus(nullptr);
}

// --- layout and scrolling ---

Rect FakeDom::boundingRect(NodeId id) {
  Node* node = findElement(id);
  return node ? node->rect : Rect{};
}

Size FakeDom::clientSize(NodeId id) {
  Node* node = findElement(id);
  if (!node) return {};
  // A size from setClientSize wins for good; without one the rectangle's width and height are
  // used.
  return node->clientSize.value_or(Size{node->rect.width, node->rect.height});
}

ScrollState FakeDom::scrollState(NodeId id) {
  Node* node = findElement(id);
  return node ? node->scroll : ScrollState{};
}

void FakeDom::scrollTo(NodeId id, std::optional<double> top, std::optional<double> left, bool /*smooth*/) {
  Node* node = findElement(id);
  if (!node) return;
  ScrollState& scroll = node->scroll;
  double oldTop = scroll.top, oldLeft = scroll.left;
  // With height 500 and clientHeight 200 the top is held between 0 and 300; content shorter than
  // the view gives a limit of 0. An axis passed as nullopt keeps its position.
  if (top) scroll.top = std::clamp(*top, 0.0, std::max(0.0, scroll.height - scroll.clientHeight));
  if (left) scroll.left = std::clamp(*left, 0.0, std::max(0.0, scroll.width - scroll.clientWidth));
  // A call that leaves the position as it was sends no event, and without a scheduler none is sent
  // at all.
  if ((scroll.top != oldTop || scroll.left != oldLeft) && m_scheduler) {
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler->postTask([this, alive, id] {
      if (alive.expired() || !isAlive(id)) return;
      DomEvent event;
      event.type = "scroll";
      event.cancelable = false;
      dispatchEvent(id, event, false);
    });
  }
}

void FakeDom::scrollIntoView(NodeId id, ScrollBlock block, bool smooth) {
  if (findElement(id)) m_scrollIntoView.push_back({id, block, smooth});
}

void FakeDom::setRect(NodeId id, Rect rect) {
  Node* node = findElement(id);
  if (!node) return;
  Size before = clientSize(id);
  node->rect = rect;
  // Compares client sizes, not rectangles, so a pure move is silent, and so is a resize while
  // setClientSize has fixed the size.
  if (clientSize(id) != before) notifySizeObservers(id);
}

void FakeDom::setClientSize(NodeId id, Size size) {
  Node* node = findElement(id);
  if (!node) return;
  Size before = clientSize(id);
  node->clientSize = size;
  if (size != before) notifySizeObservers(id);
}

// An observer is an ordinary listener for a private event type, so removeListener ends it. Nothing
// is reported at registration, only on the next change.
ListenerId FakeDom::observeSize(NodeId node, EventHandler handler) {
  return addListener(node, kSizeChangedEvent, std::move(handler));
}

void FakeDom::notifySizeObservers(NodeId id) {
  DomEvent event;
  event.type = kSizeChangedEvent;
  event.cancelable = false;
  dispatchEvent(id, event, false);
}

void FakeDom::setScrollExtent(NodeId id, double scrollHeight, double scrollWidth, double clientHeight,
                              double clientWidth) {
  Node* node = findElement(id);
  if (!node) return;
  node->scroll.height = scrollHeight;
  node->scroll.width = scrollWidth;
  node->scroll.clientHeight = clientHeight;
  node->scroll.clientWidth = clientWidth;
}

void FakeDom::setComputedStyle(NodeId id, std::string_view property, std::string_view value) {
  if (Node* node = findElement(id)) node->computed.insert_or_assign(normalizedProperty(property), std::string(value));
}

// --- events ---

ListenerId FakeDom::addListener(NodeId target, std::string_view type, EventHandler handler, ListenOptions options) {
  // The window has no node, so it must be let through before find would count it as invalid; other
  // unknown targets get 0, which is no listener.
  if (target != kWindowTarget && !find(target)) return 0;
  auto listener = std::make_shared<Listener>();
  listener->id = m_nextListener++;
  listener->target = target;
  listener->type = std::string(type);
  // Held by its own shared pointer, so invoke can keep a handler alive while it runs even if it
  // removes itself.
  listener->handler = std::make_shared<EventHandler>(std::move(handler));
  listener->options = options;
  m_listeners.emplace(listener->id, listener);
  m_targetListeners[target].push_back(listener);
  return listener->id;
}

void FakeDom::removeListener(ListenerId id) {
  auto it = m_listeners.find(id);
  if (it == m_listeners.end()) return;
  std::shared_ptr<Listener> listener = it->second;  // the handler dies after the tables are updated
  // A dispatch in progress works on a copy of the list; this flag makes it skip a listener removed
  // meanwhile.
  listener->removed = true;
  m_listeners.erase(it);
  auto& list = m_targetListeners[listener->target];
  std::erase(list, listener);
  if (list.empty()) m_targetListeners.erase(listener->target);
}

std::size_t FakeDom::listenerCount(NodeId target) const {
  auto it = m_targetListeners.find(target);
  return it == m_targetListeners.end() ? 0 : it->second.size();
}

std::size_t FakeDom::listenerCount(NodeId target, std::string_view type) const {
  auto it = m_targetListeners.find(target);
  if (it == m_targetListeners.end()) return 0;
  return std::count_if(it->second.begin(), it->second.end(), [&](const auto& l) { return l->type == type; });
}

// Lists ids from the target up to the root, adding the window only for a connected tree. It is
// fixed before any handler runs, so moving nodes in a handler does not change the route, and ids
// of nodes collected on the way simply have no listeners.
std::vector<NodeId> FakeDom::eventPath(NodeId target) {
  if (target == kWindowTarget) return {kWindowTarget};
  Node* node = find(target);
  if (!node) return {};
  std::vector<NodeId> path;
  Node* top = node;
  for (Node* at = node; at; at = at->parent) {
    path.push_back(at->id);
    top = at;
  }
  if (top == m_document) path.push_back(kWindowTarget);
  return path;
}

void FakeDom::invoke(NodeId currentTarget, DomEvent& event, EventPhase phase, bool capture) {
  // Tested once per stop, so stopping propagation still lets the other listeners of the current
  // call run; only an immediate stop ends the loop below.
  if (event.propagationStopped) return;
  auto it = m_targetListeners.find(currentTarget);
  if (it == m_targetListeners.end()) return;
  std::vector<std::shared_ptr<Listener>> snapshot = it->second;  // as browsers do
  event.currentTarget = currentTarget;
  event.phase = phase;
  for (const auto& listener : snapshot) {
    if (listener->removed || listener->type != event.type || listener->options.capture != capture) continue;
    // Removed before the call, so a handler that triggers the same event again does not run twice.
    if (listener->options.once) removeListener(listener->id);
    std::shared_ptr<EventHandler> handler = listener->handler;
    bool cancelable = event.cancelable;
    // A passive listener sees an event that cannot be cancelled; the real value is put back for
    // the next one.
    if (listener->options.passive) event.cancelable = false;
    (*handler)(event);
    event.cancelable = cancelable;
    // Set again because a handler that dispatches this same event object would leave currentTarget
    // at 0.
    event.currentTarget = currentTarget;
    event.phase = phase;
    if (event.immediatePropagationStopped) return;
  }
}

bool FakeDom::dispatchEvent(NodeId target, DomEvent& event, bool bubbles) {
  std::vector<NodeId> path = eventPath(target);
  if (path.empty()) return true;
  event.target = target;
  // Goes from the outermost entry down to index 1; a path with one entry skips the loop and runs
  // only the target's listeners.
  for (std::size_t i = path.size() - 1; i >= 1; --i) invoke(path[i], event, EventPhase::Capturing, true);
  // At the target the capturing listeners run before the others, and one that stops propagation
  // also holds back the second call.
  invoke(path[0], event, EventPhase::AtTarget, true);
  invoke(path[0], event, EventPhase::AtTarget, false);
  if (bubbles)
    for (std::size_t i = 1; i < path.size(); ++i) invoke(path[i], event, EventPhase::Bubbling, false);
  event.currentTarget = 0;
  event.phase = EventPhase::None;
  return !event.defaultPrevented;
}

void FakeDom::dispatchCustomEvent(NodeId target, std::string_view type, std::string_view detailJson) {
  DomEvent event;
  event.type = std::string(type);
  event.cancelable = false;
  // An empty detail becomes the JSON text null, so a handler can parse it like any other detail.
  event.detailJson = detailJson.empty() ? "null" : std::string(detailJson);
  dispatchEvent(target, event, true);
}

void FakeDom::setPointerCapture(NodeId id, int pointerId) {
  Node* node = findElement(id);
  // A pointer has one capture target: a new one replaces the old without an event. A detached
  // element is ignored.
  if (node && connected(*node)) m_pointerCapture[pointerId] = id;
}

void FakeDom::releasePointerCapture(NodeId id, int pointerId) {
  auto it = m_pointerCapture.find(pointerId);
  if (it == m_pointerCapture.end() || it->second != id) return;
  // Erased before the event, so a handler for it sees no capture and may set a new one.
  m_pointerCapture.erase(it);
  if (!isAlive(id)) return;
  DomEvent event;
  event.type = "lostpointercapture";
  event.pointerId = pointerId;
  event.cancelable = false;
  dispatchEvent(id, event, true);
}

NodeId FakeDom::pointerCaptureTarget(int pointerId) const {
  auto it = m_pointerCapture.find(pointerId);
  return it == m_pointerCapture.end() ? 0 : it->second;
}

// --- animations ---

AnimationId FakeDom::animate(NodeId id, std::string_view keyframesJson, const AnimationOptions& options,
                             std::function<void()> onFinish) {
  if (!findElement(id)) return 0;
  AnimationId animationId = m_nextAnimation++;
  AnimationEntry entry{
      {animationId, id, std::string(keyframesJson), options, AnimationState::Running}, std::move(onFinish), 0};
  // Infinite animations get no timer and run until a test finishes them or they are cancelled; the
  // same holds without a scheduler.
  if (m_scheduler && std::isfinite(options.iterations)) {
    // The end lies after the delay and all the rounds: 100 ms delay, 200 ms duration and 3
    // iterations give 700 ms. A negative delay can shorten this, but not below 0.
    double total = std::max(0.0, options.delayMs + options.durationMs * options.iterations);
    std::weak_ptr<bool> alive = m_alive;
    entry.timer = m_scheduler->setTimeout(total, [this, alive, animationId] {
      if (alive.expired()) return;
      // The timer has already fired, so it is zeroed to keep finish from clearing it. The entry is
      // stored only after setTimeout returns, so the scheduler must not call back from inside
      // setTimeout.
      m_animations.at(animationId).timer = 0;
      finish(animationId);
    });
  }
  m_animations.emplace(animationId, std::move(entry));
  return animationId;
}

void FakeDom::finish(AnimationId id) {
  auto it = m_animations.find(id);
  if (it == m_animations.end() || it->second.record.state != AnimationState::Running) return;
  it->second.record.state = AnimationState::Finished;
  if (it->second.timer && m_scheduler) m_scheduler->clearTimeout(it->second.timer);
  it->second.timer = 0;
  // State, timer and callback are settled before the callback runs, so it may finish, cancel or
  // start animations; finishing this one again does nothing. The record stays in the table for
  // inspection.
  auto onFinish = std::move(it->second.onFinish);
  it->second.onFinish = nullptr;
  if (onFinish) onFinish();
}

void FakeDom::cancelAnimation(AnimationId id) {
  auto it = m_animations.find(id);
  if (it == m_animations.end() || it->second.record.state != AnimationState::Running) return;
  it->second.record.state = AnimationState::Cancelled;
  if (it->second.timer && m_scheduler) m_scheduler->clearTimeout(it->second.timer);
  it->second.timer = 0;
  auto onFinish = std::move(it->second.onFinish);  // dropped without running
}

const FakeDom::Animation* FakeDom::animation(AnimationId id) const {
  auto it = m_animations.find(id);
  return it == m_animations.end() ? nullptr : &it->second.record;
}

std::vector<AnimationId> FakeDom::runningAnimations(NodeId node) const {
  std::vector<AnimationId> ids;
  for (const auto& [id, entry] : m_animations)
    if (entry.record.state == AnimationState::Running && (!node || entry.record.node == node)) ids.push_back(id);
  return ids;
}

bool FakeDom::finishAnimation(AnimationId id) {
  const Animation* record = animation(id);
  if (!record || record->state != AnimationState::Running) return false;
  finish(id);
  return true;
}

void FakeDom::finishAllAnimations() {
  // Works on a list taken beforehand: animations started by a callback keep running, and those a
  // callback cancels are skipped by the state check in finish.
  for (AnimationId id : runningAnimations()) finish(id);
}

// --- document ---

void FakeDom::whenFontsReady(std::function<void()> callback) {
  if (!m_fontsReady) {
    m_fontWaiters.push_back(std::move(callback));
    return;
  }
  // Without a scheduler the callback runs before this call returns, so callers must be ready for
  // both orders.
  if (!m_scheduler) return callback();
  std::weak_ptr<bool> alive = m_alive;
  m_scheduler->postTask([alive, callback = std::move(callback)] {
    if (!alive.expired()) callback();
  });
}

void FakeDom::decodeImage(NodeId image, std::function<void(bool decoded)> done) {
  if (m_imageDecoding == ImageDecoding::Held) {
    m_decodeWaiters.push_back(std::move(done));
    return;
  }
  // Decided at the call, so switching the mode or losing the node before the task runs does not
  // alter the answer. An unknown image gives false without counting as an invalid use.
  bool decoded = m_imageDecoding == ImageDecoding::Succeeds && m_nodes.count(image) != 0;
  if (!m_scheduler) return done(decoded);
  std::weak_ptr<bool> alive = m_alive;
  m_scheduler->postTask([alive, decoded, done = std::move(done)] {
    if (!alive.expired()) done(decoded);
  });
}

void FakeDom::setImageDecoding(ImageDecoding decoding) {
  m_imageDecoding = decoding;
  if (decoding == ImageDecoding::Held) return;
  // Taken out first, so a callback that asks for another decode joins a fresh list. The waiters
  // run at once, not as tasks, and get the same answer whatever image they asked for.
  auto waiters = std::move(m_decodeWaiters);
  m_decodeWaiters.clear();
  for (auto& waiter : waiters) waiter(decoding == ImageDecoding::Succeeds);
}

void FakeDom::setFontsReady(bool ready) {
  m_fontsReady = ready;
  if (!ready) return;
  auto waiters = std::move(m_fontWaiters);
  m_fontWaiters.clear();
  // Goes back through whenFontsReady, so with a scheduler each waiter still gets its own task.
  for (auto& waiter : waiters) whenFontsReady(std::move(waiter));
}

// --- lifetime ---

void FakeDom::collectGarbage() {
  std::unordered_set<Node*> reached;
  std::vector<Node*> stack;
  auto reach = [&](Node* node) {
    if (node && reached.insert(node).second) stack.push_back(node);
  };
  // Marking starts from nodes held by callers and nodes with a running animation, then spreads to
  // parents and children alike. A tree is therefore kept or dropped as a whole, and no surviving
  // node is left pointing at a dead one.
  for (auto& [id, node] : m_nodes)
    if (node->strong) reach(node.get());
  for (const auto& [id, entry] : m_animations)
    if (entry.record.state == AnimationState::Running) reach(m_nodes.at(entry.record.node).get());
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    reach(node->parent);
    for (Node* child : node->children) reach(child);
  }
  std::vector<NodeId> dead;
  for (auto& [id, node] : m_nodes)
    if (!reached.count(node.get())) dead.push_back(id);
  for (NodeId id : dead) {
    auto listeners = m_targetListeners.find(id);
    if (listeners != m_targetListeners.end()) {
      // Loops over a copy because removeListener edits this list and erases its table entry with
      // the last one.
      for (const auto& listener : std::vector(listeners->second)) removeListener(listener->id);
    }
    std::erase_if(m_pointerCapture, [id](const auto& entry) { return entry.second == id; });
  }
  // Erased in a second pass, so objects that die with a handler above can still call the dom with
  // ids that are about to go.
  for (NodeId id : dead) m_nodes.erase(id);
}

// --- markup ---

void FakeDom::serialize(const Node& node, std::string& out) const {
  if (node.isText()) return escapeInto(node.data, out, false);
  if (node.kind == NodeKind::Document) {
    for (const Node* child : node.children) serialize(*child, out);
    return;
  }
  out += "<" + node.tag;
  for (const auto& [name, value] : node.attributes) {
    out += " " + name + "=\"";
    escapeInto(value, out, true);
    out += "\"";
  }
  out += ">";
  static constexpr std::string_view kVoid[] = {"area",  "br",   "col",  "embed",  "hr", "img",
                                               "input", "link", "meta", "source", "wbr"};
  // Void HTML elements have no end tag, and any children are not written; elements of other
  // namespaces always get one.
  if (node.ns == Namespace::Html && std::find(std::begin(kVoid), std::end(kVoid), node.tag) != std::end(kVoid)) return;
  for (const Node* child : node.children) serialize(*child, out);
  out += "</" + node.tag + ">";
}

std::string FakeDom::outerHtml(NodeId id) {
  std::string out;
  if (Node* node = find(id)) serialize(*node, out);
  return out;
}

// Only white space is tidied; text inside hidden elements is included.
std::string FakeDom::visibleText(NodeId id) { return collapse(textContent(id)); }

}  // namespace lanternby
