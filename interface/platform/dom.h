// The document: a tree of elements addressed by integer handles, their attributes, classes,
// inline styles, text, form state, focus, layout boxes, events and animations.
//
// The web adapter keeps a JS table handle -> node; the native fake is an in-memory tree. Events
// are delivered synchronously into C++ while the browser dispatches them, so a handler can call
// preventDefault() / stopPropagation() on the live event.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registration.h"

namespace lanternby {

using NodeId = std::uint32_t;       // 0 = no node
using ListenerId = std::uint32_t;   // 0 = no listener
using AnimationId = std::uint32_t;  // 0 = no animation

// Event targets that are not elements.
inline constexpr NodeId kWindowTarget = 0xFFFFFFFFu;
inline constexpr NodeId kDocumentTarget = 0xFFFFFFFEu;
// The type of the event a size observer receives (see Dom::observeSize).
inline constexpr char kSizeChangedEvent[] = "lanternby-size-changed";

enum class Namespace { Html, Svg };

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool contains(double x, double y) const { return x >= left && x <= right() && y >= top && y <= bottom(); }
  bool operator==(const Rect&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct ScrollState {
  double top = 0, left = 0, height = 0, width = 0, clientHeight = 0, clientWidth = 0;
};

enum class ScrollBlock { Start, Center, End, Nearest };

enum class EventPhase { None = 0, Capturing = 1, AtTarget = 2, Bubbling = 3 };

// The fields of an event that the interface reads. Valid only during dispatch.
struct DomEvent {
  std::string type;
  NodeId target = 0;
  NodeId currentTarget = 0;
  NodeId relatedTarget = 0;
  EventPhase phase = EventPhase::None;
  bool cancelable = true;
  // keyboard
  std::string key;
  std::string code;
  bool shiftKey = false, altKey = false, ctrlKey = false, metaKey = false;
  bool isComposing = false, repeat = false;
  // pointer, mouse, wheel
  int button = 0, buttons = 0, pointerId = 0;
  std::string pointerType;  // "mouse", "pen", "touch" or empty
  bool isPrimary = true;
  double clientX = 0, clientY = 0;
  double deltaX = 0, deltaY = 0;
  int deltaMode = 0;
  double timeStamp = 0;
  // page lifecycle (pageshow / pagehide)
  bool persisted = false;
  // custom events: the detail as JSON text ("null" when none)
  std::string detailJson = "null";

  void preventDefault() {
    if (cancelable) defaultPrevented = true;
  }
  void stopPropagation() { propagationStopped = true; }
  void stopImmediatePropagation() { propagationStopped = immediatePropagationStopped = true; }

  // Read back by the adapter after each handler returns.
  bool defaultPrevented = false;
  bool propagationStopped = false;
  bool immediatePropagationStopped = false;
};

using EventHandler = std::function<void(DomEvent&)>;

struct ListenOptions {
  bool capture = false;
  bool passive = false;
  bool once = false;
};

struct AnimationOptions {
  double durationMs = 0;
  double delayMs = 0;
  std::string easing = "linear";
  std::string fill = "none";  // "none", "forwards", "backwards", "both"
  double iterations = 1;
};

class Dom {
 public:
  virtual ~Dom() = default;

  // --- tree ---
  virtual NodeId createElement(std::string_view tag, Namespace ns = Namespace::Html) = 0;
  virtual NodeId createText(std::string_view text) = 0;
  virtual void appendChild(NodeId parent, NodeId child) = 0;
  // Inserts child before reference; a reference of 0 appends.
  virtual void insertBefore(NodeId parent, NodeId child, NodeId reference) = 0;
  virtual void removeNode(NodeId node) = 0;  // detaches the node from its parent
  virtual void replaceChildren(NodeId parent, std::span<const NodeId> children) = 0;
  virtual NodeId parentOf(NodeId node) = 0;
  virtual std::vector<NodeId> childrenOf(NodeId node) = 0;  // element and text children, in order
  virtual bool contains(NodeId ancestor, NodeId node) = 0;  // inclusive, like Node.contains
  virtual bool isConnected(NodeId node) = 0;
  virtual NodeId documentElement() = 0;
  virtual NodeId head() = 0;
  virtual NodeId body() = 0;
  virtual NodeId getElementById(std::string_view id) = 0;
  // Selectors: type, #id, .class, [attr], [attr=value], :not(simple), compound forms of these,
  // descendant (space) and child (>) combinators, and comma-separated lists.
  virtual NodeId closest(NodeId node, std::string_view selector) = 0;
  virtual bool matches(NodeId node, std::string_view selector) = 0;
  virtual NodeId querySelector(NodeId root, std::string_view selector) = 0;
  virtual std::vector<NodeId> querySelectorAll(NodeId root, std::string_view selector) = 0;
  virtual std::string tagName(NodeId node) = 0;  // lower case
  // Handles are stable: one node has one handle for as long as it lives, so handles compare as
  // nodes do. A created node's handle keeps the node alive until release(); after that (and for
  // nodes found by a query or an event) the handle no longer keeps the node alive.
  virtual void release(NodeId node) = 0;

  // --- attributes, classes, text, inline style ---
  virtual void setAttribute(NodeId node, std::string_view name, std::string_view value) = 0;
  virtual void removeAttribute(NodeId node, std::string_view name) = 0;
  virtual std::optional<std::string> getAttribute(NodeId node, std::string_view name) = 0;
  virtual void addClass(NodeId node, std::string_view name) = 0;
  virtual void removeClass(NodeId node, std::string_view name) = 0;
  // Returns whether the class is present afterwards.
  virtual bool toggleClass(NodeId node, std::string_view name, std::optional<bool> force = {}) = 0;
  virtual bool hasClass(NodeId node, std::string_view name) = 0;
  virtual void setTextContent(NodeId node, std::string_view text) = 0;
  virtual std::string textContent(NodeId node) = 0;
  // Properties include custom properties ("--seat-x"); an empty value removes the property.
  virtual void setStyle(NodeId node, std::string_view property, std::string_view value) = 0;
  virtual std::string getStyle(NodeId node, std::string_view property) = 0;  // inline value or ""
  virtual std::string computedStyle(NodeId node, std::string_view property) = 0;

  // --- form controls ---
  virtual std::string value(NodeId node) = 0;
  virtual void setValue(NodeId node, std::string_view value) = 0;
  virtual bool checked(NodeId node) = 0;
  virtual void setChecked(NodeId node, bool checked) = 0;
  virtual std::pair<int, int> selection(NodeId node) = 0;  // start, end (UTF-16 offsets)
  virtual void setSelection(NodeId node, int start, int end) = 0;

  // --- focus ---
  virtual void focus(NodeId node, bool preventScroll = false) = 0;
  virtual void blur(NodeId node) = 0;
  virtual NodeId activeElement() = 0;  // the body when nothing else has focus

  // --- layout and scrolling ---
  virtual Rect boundingRect(NodeId node) = 0;
  virtual Size clientSize(NodeId node) = 0;
  virtual ScrollState scrollState(NodeId node) = 0;
  virtual void scrollTo(NodeId node, std::optional<double> top, std::optional<double> left, bool smooth) = 0;
  virtual void scrollIntoView(NodeId node, ScrollBlock block, bool smooth) = 0;

  // --- events (target may be kWindowTarget or kDocumentTarget) ---
  virtual ListenerId addListener(NodeId target, std::string_view type, EventHandler handler,
                                 ListenOptions options = {}) = 0;
  virtual void removeListener(ListenerId listener) = 0;
  // Dispatches a CustomEvent (bubbling, not cancelable) with the given JSON detail.
  virtual void dispatchCustomEvent(NodeId target, std::string_view type, std::string_view detailJson) = 0;
  // Calls handler whenever the node's box changes size (a ResizeObserver), with an event of type
  // kSizeChangedEvent whose target is the node. Removed with removeListener, like a listener.
  virtual ListenerId observeSize(NodeId node, EventHandler handler) = 0;
  virtual void setPointerCapture(NodeId node, int pointerId) = 0;
  virtual void releasePointerCapture(NodeId node, int pointerId) = 0;

  // --- animations (Web Animations) ---
  virtual AnimationId animate(NodeId node, std::string_view keyframesJson, const AnimationOptions& options,
                              std::function<void()> onFinish) = 0;
  virtual void cancelAnimation(AnimationId animation) = 0;

  // --- document ---
  virtual bool documentHidden() = 0;
  virtual bool documentHasFocus() = 0;
  virtual void setTitle(std::string_view title) = 0;
  virtual void whenFontsReady(std::function<void()> callback) = 0;
  // The image element's picture decoded and ready to paint (HTMLImageElement.decode()): true, or
  // false when it could not be. Always answers, on a later task; the caller checks it still cares.
  virtual void decodeImage(NodeId image, std::function<void(bool decoded)> done) = 0;

  // Owned form of addListener.
  Registration listen(NodeId target, std::string_view type, EventHandler handler, ListenOptions options = {}) {
    ListenerId id = addListener(target, type, std::move(handler), options);
    return Registration([this, id] { removeListener(id); });
  }
  // Owned form of observeSize.
  Registration watchSize(NodeId node, EventHandler handler) {
    ListenerId id = observeSize(node, std::move(handler));
    return Registration([this, id] { removeListener(id); });
  }
};

}  // namespace lanternby
