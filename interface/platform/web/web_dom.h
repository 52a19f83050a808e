// Dom over the browser's document (js/dom.js). Events arrive synchronously through the exported
// lb_web_dom_event while the browser dispatches them.
#pragma once

#include <memory>
#include <unordered_map>

#include "interface/platform/dom.h"

namespace lanternby::web {

// Leaves the nodes to JS and keeps one table of its own, the listeners. The object constructed
// last receives the events, so an id registered with an earlier one is not found while a later one
// is current.
class WebDom final : public Dom {
 public:
  WebDom();
  ~WebDom() override;

  NodeId createElement(std::string_view tag, Namespace ns = Namespace::Html) override;
  NodeId createText(std::string_view text) override;
  void appendChild(NodeId parent, NodeId child) override;
  // A reference of 0 gives the same JS call as appendChild, so the child goes last.
  void insertBefore(NodeId parent, NodeId child, NodeId reference) override;
  void removeNode(NodeId node) override;
  void replaceChildren(NodeId parent, std::span<const NodeId> children) override;
  NodeId parentOf(NodeId node) override;
  std::vector<NodeId> childrenOf(NodeId node) override;
  bool contains(NodeId ancestor, NodeId node) override;
  bool isConnected(NodeId node) override;
  NodeId documentElement() override;
  NodeId head() override;
  NodeId body() override;
  NodeId getElementById(std::string_view id) override;
  NodeId closest(NodeId node, std::string_view selector) override;
  bool matches(NodeId node, std::string_view selector) override;
  NodeId querySelector(NodeId root, std::string_view selector) override;
  std::vector<NodeId> querySelectorAll(NodeId root, std::string_view selector) override;
  std::string tagName(NodeId node) override;
  void release(NodeId node) override;

  void setAttribute(NodeId node, std::string_view name, std::string_view value) override;
  void removeAttribute(NodeId node, std::string_view name) override;
  // nullopt stands for a null from JS, which keeps a missing attribute apart from one whose value
  // is empty.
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

  std::string value(NodeId node) override;
  void setValue(NodeId node, std::string_view value) override;
  bool checked(NodeId node) override;
  void setChecked(NodeId node, bool checked) override;
  std::pair<int, int> selection(NodeId node) override;
  void setSelection(NodeId node, int start, int end) override;

  void focus(NodeId node, bool preventScroll = false) override;
  void blur(NodeId node) override;
  NodeId activeElement() override;

  Rect boundingRect(NodeId node) override;
  Size clientSize(NodeId node) override;
  ScrollState scrollState(NodeId node) override;
  void scrollTo(NodeId node, std::optional<double> top, std::optional<double> left, bool smooth) override;
  void scrollIntoView(NodeId node, ScrollBlock block, bool smooth) override;

  // Returns 0 when the listener could not be attached. A once listener leaves the table before its
  // handler runs, so its id means nothing from then on.
  ListenerId addListener(NodeId target, std::string_view type, EventHandler handler,
                         ListenOptions options = {}) override;
  // Ignores an id that is not in the table, such as 0 or a once listener that has run. A handler
  // may remove itself with this while it is running.
  void removeListener(ListenerId listener) override;
  void dispatchCustomEvent(NodeId target, std::string_view type, std::string_view detailJson) override;
  // The handler runs for each size report until removeListener is called with the returned id, or
  // gets 0 if observing failed.
  ListenerId observeSize(NodeId node, EventHandler handler) override;
  void setPointerCapture(NodeId node, int pointerId) override;
  void releasePointerCapture(NodeId node, int pointerId) override;

  // onFinish may be empty and runs at most once. The id comes from the Callbacks registry, so it
  // belongs to cancelAnimation and not to removeListener.
  AnimationId animate(NodeId node, std::string_view keyframesJson, const AnimationOptions& options,
                      std::function<void()> onFinish) override;
  void cancelAnimation(AnimationId animation) override;

  bool documentHidden() override;
  void decodeImage(NodeId image, std::function<void(bool decoded)> done) override;
  bool documentHasFocus() override;
  void setTitle(std::string_view title) override;
  // callback must hold a function: it is called without a test, unlike the onFinish of animate.
  void whenFontsReady(std::function<void()> callback) override;

  // Called by lb_web_dom_event: runs the listener on the live event; returns the flags for JS
  // (1 preventDefault, 2 stopPropagation, 4 stopImmediatePropagation).
  int deliver(ListenerId listener, DomEvent& event);
  // Null before the first WebDom is constructed and after the current one is destroyed.
  static WebDom* current() { return s_current; }
  static double* eventSlot();

 private:
  struct Listener {
    // Shared so that deliver can hold on to the handler while its entry is erased.
    std::shared_ptr<EventHandler> handler;
    bool once;
  };
  std::unordered_map<ListenerId, Listener> m_listeners;
  // Starts at 1 to leave 0 free as the failure result. It counts apart from Callbacks, so listener
  // 5 and callback 5 have nothing to do with each other.
  ListenerId m_nextListener = 1;
  // Lets lb_web_dom_event, a C function that is given no object pointer, find the instance.
  static WebDom* s_current;
};

}  // namespace lanternby::web
