// FakeDom: a small, real DOM in memory for native tests.
//
// What it does as a browser does:
// - a document with <html>, <head> and <body>; HTML and SVG elements, text nodes, attributes,
//   class lists, inline styles (custom properties included), textContent, child order;
// - one handle per node for as long as the node lives; created nodes are held until release(),
//   and collectGarbage() frees what nothing holds any more (see liveNodeCount());
// - event dispatch along the path target -> ... -> <html> -> document -> window, capture then
//   bubble, capture listeners first at the target, preventDefault (ignored when passive or not
//   cancelable), stopPropagation, stopImmediatePropagation, once; the listeners of a target are
//   copied before they run, and a listener removed meanwhile does not run;
// - focus: only focusable elements take it (see isFocusable), blur / focusout / focus / focusin
//   in that order with relatedTarget, activeElement is the body when nothing has focus, and
//   focus silently returns to the body when the focused element leaves the document;
// - form state: value, checked (radio groups), selection, with the markup as the default;
// - inline style values are kept as written (a browser drops values it cannot parse), and
//   property names other than custom properties are lower-cased as CSSOM does;
// - selectors: see fake_dom_selector.h; a selector it cannot parse matches nothing and is
//   counted in selectorErrors().
// What tests set instead of layout: rectangles, client sizes, scroll extents, computed styles,
// document visibility and focus. Animations finish when their time passes on the scheduler (when
// the DOM has one) or when the test finishes them.
//
// The user's side of events (clicks, typing, keys) is FakeUser; page lifecycle events are FakePage.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fake_dom_node.h"
#include "fake_dom_selector.h"
#include "interface/platform/dom.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

class FakeDom final : public Dom {
 public:
  // With a scheduler, fonts-ready callbacks, scroll events and animation ends arrive as tasks.
  explicit FakeDom(Scheduler* scheduler = nullptr);
  ~FakeDom() override;
  FakeDom(const FakeDom&) = delete;
  FakeDom& operator=(const FakeDom&) = delete;

  // --- Dom: tree ---
  NodeId createElement(std::string_view tag, Namespace ns = Namespace::Html) override;
  NodeId createText(std::string_view text) override;
  void appendChild(NodeId parent, NodeId child) override;
  void insertBefore(NodeId parent, NodeId child, NodeId reference) override;
  void removeNode(NodeId node) override;
  void replaceChildren(NodeId parent, std::span<const NodeId> children) override;
  NodeId parentOf(NodeId node) override;
  std::vector<NodeId> childrenOf(NodeId node) override;
  bool contains(NodeId ancestor, NodeId node) override;
  bool isConnected(NodeId node) override;
  NodeId documentElement() override { return m_html->id; }
  NodeId head() override { return m_head->id; }
  NodeId body() override { return m_body->id; }
  NodeId getElementById(std::string_view id) override;
  NodeId closest(NodeId node, std::string_view selector) override;
  bool matches(NodeId node, std::string_view selector) override;
  NodeId querySelector(NodeId root, std::string_view selector) override;
  std::vector<NodeId> querySelectorAll(NodeId root, std::string_view selector) override;
  std::string tagName(NodeId node) override;
  void release(NodeId node) override;

  // --- Dom: attributes, classes, text, style ---
  void setAttribute(NodeId node, std::string_view name, std::string_view value) override;
  void removeAttribute(NodeId node, std::string_view name) override;
  std::optional<std::string> getAttribute(NodeId node, std::string_view name) override;
  void addClass(NodeId node, std::string_view name) override;
  void removeClass(NodeId node, std::string_view name) override;
  bool toggleClass(NodeId node, std::string_view name, std::optional<bool> force = {}) override;
  bool hasClass(NodeId node, std::string_view name) override;
  void setTextContent(NodeId node, std::string_view text) override;
  std::string textContent(NodeId node) override;
  void setStyle(NodeId node, std::string_view property, std::string_view value) override;
  std::string getStyle(NodeId node, std::string_view property) override;
  std::string computedStyle(NodeId node, std::string_view property) override;

  // --- Dom: form controls ---
  std::string value(NodeId node) override;
  void setValue(NodeId node, std::string_view value) override;
  bool checked(NodeId node) override;
  void setChecked(NodeId node, bool checked) override;
  std::pair<int, int> selection(NodeId node) override;
  void setSelection(NodeId node, int start, int end) override;

  // --- Dom: focus ---
  void focus(NodeId node, bool preventScroll = false) override;
  void blur(NodeId node) override;
  NodeId activeElement() override { return m_focused ? m_focused->id : m_body->id; }

  // --- Dom: layout and scrolling ---
  Rect boundingRect(NodeId node) override;
  Size clientSize(NodeId node) override;
  ScrollState scrollState(NodeId node) override;
  void scrollTo(NodeId node, std::optional<double> top, std::optional<double> left, bool smooth) override;
  void scrollIntoView(NodeId node, ScrollBlock block, bool smooth) override;

  // --- Dom: events ---
  ListenerId addListener(NodeId target, std::string_view type, EventHandler handler,
                         ListenOptions options = {}) override;
  void removeListener(ListenerId listener) override;
  void dispatchCustomEvent(NodeId target, std::string_view type, std::string_view detailJson) override;
  ListenerId observeSize(NodeId node, EventHandler handler) override;
  void setPointerCapture(NodeId node, int pointerId) override;
  void releasePointerCapture(NodeId node, int pointerId) override;

  // --- Dom: animations ---
  AnimationId animate(NodeId node, std::string_view keyframesJson, const AnimationOptions& options,
                      std::function<void()> onFinish) override;
  void cancelAnimation(AnimationId animation) override;

  // --- Dom: document ---
  bool documentHidden() override { return m_hidden; }
  bool documentHasFocus() override { return m_hasFocus; }
  void setTitle(std::string_view title) override { m_title = std::string(title); }
  void whenFontsReady(std::function<void()> callback) override;
  // Answers on a task (at once without a scheduler) with setImageDecoding()'s outcome, or waits
  // while decoding is held.
  void decodeImage(NodeId image, std::function<void(bool decoded)> done) override;

  // ======== test side ========

  // Dispatches an event the way the browser does and returns whether it was not cancelled.
  // The event's type must be set; target, currentTarget and phase are filled in.
  bool dispatchEvent(NodeId target, DomEvent& event, bool bubbles = true);
  DomEvent dispatch(NodeId target, DomEvent event, bool bubbles = true) {
    dispatchEvent(target, event, bubbles);
    return event;
  }

  // Layout as the test wants it.
  // Both tell the node's size observers when its size changes, as the browser would before the
  // next frame (here at once). A browser also calls each observer once when it starts; this does not.
  void setRect(NodeId node, Rect rect);
  void setClientSize(NodeId node, Size size);
  void setScrollExtent(NodeId node, double scrollHeight, double scrollWidth, double clientHeight, double clientWidth);
  void setComputedStyle(NodeId node, std::string_view property, std::string_view value);
  void setDocumentHidden(bool hidden) { m_hidden = hidden; }  // no event: FakePage sends it
  void setDocumentHasFocus(bool focused) { m_hasFocus = focused; }
  void setFontsReady(bool ready);
  enum class ImageDecoding { Succeeds, Fails, Held };
  void setImageDecoding(ImageDecoding decoding);  // leaving Held answers the waiting decodes
  std::size_t heldImageDecodes() const { return m_decodeWaiters.size(); }
  const std::string& title() const { return m_title; }

  // Focus.
  bool isFocusable(NodeId node);
  // The elements Tab visits, in order: positive tabindex ascending, then document order.
  std::vector<NodeId> tabOrder();
  bool isDisabled(NodeId node);

  // Animations.
  enum class AnimationState { Running, Finished, Cancelled };
  struct Animation {
    AnimationId id = 0;
    NodeId node = 0;
    std::string keyframesJson;
    AnimationOptions options;
    AnimationState state = AnimationState::Running;
  };
  const Animation* animation(AnimationId id) const;
  std::vector<AnimationId> runningAnimations(NodeId node = 0) const;  // 0: on any node
  bool finishAnimation(AnimationId id);
  void finishAllAnimations();

  // Scrolling, pointer capture.
  struct ScrollIntoViewCall {
    NodeId node;
    ScrollBlock block;
    bool smooth;
  };
  const std::vector<ScrollIntoViewCall>& scrollIntoViewCalls() const { return m_scrollIntoView; }
  NodeId pointerCaptureTarget(int pointerId) const;

  // Listeners and lifetime.
  std::size_t listenerCount() const { return m_listeners.size(); }
  std::size_t listenerCount(NodeId target) const;
  std::size_t listenerCount(NodeId target, std::string_view type) const;
  // Frees every node that neither the document, an unreleased handle nor a running animation
  // reaches (through parents and children), with its listeners; their handles become invalid.
  void collectGarbage();
  std::size_t liveNodeCount() const { return m_nodes.size(); }
  bool isAlive(NodeId node) const { return m_nodes.count(node) != 0; }
  // Calls made with a handle that names no live node (a bug in the caller; 0 included).
  int invalidHandleUses() const { return m_invalidUses; }
  // Tree operations the browser would refuse (a node into itself, a reference that is not a child).
  int hierarchyErrors() const { return m_hierarchyErrors; }
  int selectorErrors() const { return m_selectorErrors; }

  // Markup of a node and its subtree (attributes in the order set), for assertions and debugging.
  std::string outerHtml(NodeId node);
  // The node's text content with runs of white space collapsed and the ends trimmed.
  std::string visibleText(NodeId node);

  // Whether the element is an editable text field (textarea, or an input of a text type).
  bool isTextControl(NodeId node);
  // The form the node belongs to (its nearest <form> ancestor), or 0.
  NodeId formOf(NodeId node);

 private:
  using Node = fake_dom::Node;
  void notifySizeObservers(NodeId node);
  struct Listener {
    ListenerId id;
    NodeId target;
    std::string type;
    std::shared_ptr<EventHandler> handler;
    ListenOptions options;
    bool removed = false;
  };
  struct AnimationEntry {
    Animation record;
    std::function<void()> onFinish;
    TimerId timer = 0;
  };
  class State;

  Node* make(fake_dom::NodeKind kind);
  Node* find(NodeId id);         // counts an invalid use when absent
  Node* findElement(NodeId id);  // elements only
  void detach(Node& node);       // from its parent, with the focus fix-up
  void insert(Node& parent, Node& child, Node* before);
  bool canInsert(Node& parent, Node& child);
  bool connected(const Node& node) const;
  bool focusable(const Node& node) const;
  bool disabled(const Node& node) const;
  bool checkedState(const Node& node) const;
  void uncheckGroup(Node& radio);
  std::string text(const Node& node) const;
  void syncStyleAttribute(Node& node);
  void parseStyleAttribute(Node& node, std::string_view text);
  void setClasses(Node& node, const std::vector<std::string>& tokens);
  std::optional<fake_dom::SelectorList> selector(std::string_view text);
  void collectMatches(Node& root, const fake_dom::SelectorList& selector, std::vector<NodeId>& out, bool firstOnly);
  std::vector<NodeId> eventPath(NodeId target);
  void invoke(NodeId currentTarget, DomEvent& event, EventPhase phase, bool capture);
  void changeFocus(Node* next);
  void fireFocusEvent(Node& node, std::string_view type, bool bubbles, Node* related);
  void finish(AnimationId id);
  void serialize(const Node& node, std::string& out) const;
  std::vector<Node*> preorder(Node& root) const;

  Scheduler* m_scheduler;
  std::unordered_map<NodeId, std::unique_ptr<Node>> m_nodes;
  Node* m_document = nullptr;
  Node* m_html = nullptr;
  Node* m_head = nullptr;
  Node* m_body = nullptr;
  Node* m_focused = nullptr;
  NodeId m_nextNode = 1;

  std::map<ListenerId, std::shared_ptr<Listener>> m_listeners;
  std::unordered_map<NodeId, std::vector<std::shared_ptr<Listener>>> m_targetListeners;
  ListenerId m_nextListener = 1;

  std::map<AnimationId, AnimationEntry> m_animations;
  AnimationId m_nextAnimation = 1;
  std::map<int, NodeId> m_pointerCapture;
  std::vector<ScrollIntoViewCall> m_scrollIntoView;

  bool m_hidden = false;
  bool m_hasFocus = true;
  bool m_fontsReady = true;
  ImageDecoding m_imageDecoding = ImageDecoding::Succeeds;
  std::vector<std::function<void(bool)>> m_decodeWaiters;
  std::vector<std::function<void()>> m_fontWaiters;
  std::string m_title;
  int m_invalidUses = 0;
  int m_hierarchyErrors = 0;
  int m_selectorErrors = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby
