/*
 * Carries out Dom calls by passing node ids and text to the lb_dom functions, and turns browser
 * events back into C++ handler calls. For an event JS fills the shared number array and calls
 * lb_web_dom_event, which copies it into a DomEvent for the current WebDom; deliver then finds the
 * handler by listener id and returns flags for JS. Work that finishes later, such as an animation
 * or an image decode, goes through the Callbacks registry instead, with ids of its own. A WebDom
 * must exist before an event can reach a handler.
 */
#include "web_dom.h"

#include <emscripten.h>

#include <cmath>
#include <cstdlib>

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {
namespace {

// The numbers of the event being delivered, written by LB.deliver in js/core.js in this order.
enum EventSlot {
  // Node ids travel as doubles like the other slots; a double holds any 32-bit id exactly, and
  // handle() turns it back.
  kTarget,
  kCurrentTarget,
  kRelatedTarget,
  kPhase,
  kCancelable,
  kShift,
  kAlt,
  kCtrl,
  kMeta,
  kComposing,
  kRepeat,
  kButton,
  kButtons,
  kPointerId,
  kPrimary,
  kClientX,
  kClientY,
  kDeltaX,
  kDeltaY,
  kDeltaMode,
  kTimeStamp,
  kPersisted,
  kDefaultPrevented,
  // Stays last, as it is the length of the array. A new slot goes in before it and at the same
  // position in LB.deliver, or the slots after it would be read from the wrong places.
  kSlotCount
};
// One array serves all events. A handler that calls focus(), say, can set off another event before
// it returns and so overwrite these numbers, which is why lb_web_dom_event copies them all before
// it runs a handler.
double g_eventSlot[kSlotCount];

NodeId handle(double value) { return static_cast<NodeId>(value); }

}  // namespace

WebDom* WebDom::s_current = nullptr;
double* WebDom::eventSlot() { return g_eventSlot; }

WebDom::WebDom() {
  s_current = this;
  lb_web_start();
  // JS keeps this address for later events; it stays valid because the array is static and not
  // part of the object.
  lb_dom_init(g_eventSlot);
}

WebDom::~WebDom() {
  // The browser's listeners would outlast this object, so the JS side of each one is detached
  // here.
  for (auto& [id, listener] : m_listeners) lb_dom_unlisten(id);
  // A WebDom constructed after this one has already replaced the pointer and must stay current.
  if (s_current == this) s_current = nullptr;
}

// --- tree ---

NodeId WebDom::createElement(std::string_view tag, Namespace ns) {
  return lb_dom_create(LB_TEXT(tag), ns == Namespace::Svg ? 1 : 0);
}
NodeId WebDom::createText(std::string_view text) { return lb_dom_create_text(LB_TEXT(text)); }
void WebDom::appendChild(NodeId parent, NodeId child) { lb_dom_insert(parent, child, 0); }
void WebDom::insertBefore(NodeId parent, NodeId child, NodeId reference) { lb_dom_insert(parent, child, reference); }
void WebDom::removeNode(NodeId node) { lb_dom_remove(node); }
void WebDom::replaceChildren(NodeId parent, std::span<const NodeId> children) {
  lb_dom_replace_children(parent, children.data(), static_cast<int>(children.size()));
}
NodeId WebDom::parentOf(NodeId node) { return lb_dom_parent(node); }
std::vector<NodeId> WebDom::childrenOf(NodeId node) { return takeIds(lb_dom_children(node)); }
bool WebDom::contains(NodeId ancestor, NodeId node) { return lb_dom_contains(ancestor, node) != 0; }
bool WebDom::isConnected(NodeId node) { return lb_dom_connected(node) != 0; }
NodeId WebDom::documentElement() { return lb_dom_root(0); }
NodeId WebDom::head() { return lb_dom_root(1); }
NodeId WebDom::body() { return lb_dom_root(2); }
NodeId WebDom::getElementById(std::string_view id) { return lb_dom_by_id(LB_TEXT(id)); }
NodeId WebDom::closest(NodeId node, std::string_view selector) { return lb_dom_closest(node, LB_TEXT(selector)); }
bool WebDom::matches(NodeId node, std::string_view selector) { return lb_dom_matches(node, LB_TEXT(selector)) != 0; }
NodeId WebDom::querySelector(NodeId root, std::string_view selector) { return lb_dom_query(root, LB_TEXT(selector)); }
std::vector<NodeId> WebDom::querySelectorAll(NodeId root, std::string_view selector) {
  return takeIds(lb_dom_query_all(root, LB_TEXT(selector)));
}
std::string WebDom::tagName(NodeId node) { return takeText(lb_dom_tag(node)); }
void WebDom::release(NodeId node) { lb_dom_release(node); }

// --- attributes, classes, text, style ---

void WebDom::setAttribute(NodeId node, std::string_view name, std::string_view value) {
  lb_dom_set_attribute(node, LB_TEXT(name), LB_TEXT(value));
}
void WebDom::removeAttribute(NodeId node, std::string_view name) { lb_dom_remove_attribute(node, LB_TEXT(name)); }
std::optional<std::string> WebDom::getAttribute(NodeId node, std::string_view name) {
  return takeString(lb_dom_get_attribute(node, LB_TEXT(name)));
}
void WebDom::addClass(NodeId node, std::string_view name) { lb_dom_class(node, LB_TEXT(name), 0, -1); }
void WebDom::removeClass(NodeId node, std::string_view name) { lb_dom_class(node, LB_TEXT(name), 1, -1); }
bool WebDom::toggleClass(NodeId node, std::string_view name, std::optional<bool> force) {
  // Three states fit into one int: no force is -1, false is 0 and true is 1.
  return lb_dom_class(node, LB_TEXT(name), 2, force ? (*force ? 1 : 0) : -1) != 0;
}
bool WebDom::hasClass(NodeId node, std::string_view name) { return lb_dom_class(node, LB_TEXT(name), 3, -1) != 0; }
void WebDom::setTextContent(NodeId node, std::string_view text) { lb_dom_set_text(node, LB_TEXT(text)); }
std::string WebDom::textContent(NodeId node) { return takeText(lb_dom_get_text(node)); }
void WebDom::setStyle(NodeId node, std::string_view property, std::string_view value) {
  lb_dom_set_style(node, LB_TEXT(property), LB_TEXT(value));
}
std::string WebDom::getStyle(NodeId node, std::string_view property) {
  return takeText(lb_dom_get_style(node, LB_TEXT(property)));
}
std::string WebDom::computedStyle(NodeId node, std::string_view property) {
  return takeText(lb_dom_computed_style(node, LB_TEXT(property)));
}

// --- form controls ---

std::string WebDom::value(NodeId node) { return takeText(lb_dom_value(node)); }
void WebDom::setValue(NodeId node, std::string_view value) { lb_dom_set_value(node, LB_TEXT(value)); }
bool WebDom::checked(NodeId node) { return lb_dom_checked(node) != 0; }
void WebDom::setChecked(NodeId node, bool checked) { lb_dom_set_checked(node, checked ? 1 : 0); }
std::pair<int, int> WebDom::selection(NodeId node) {
  // Starts at 0, 0, which is also the answer if JS writes nothing.
  int out[2] = {0, 0};
  lb_dom_selection(node, out);
  return {out[0], out[1]};
}
void WebDom::setSelection(NodeId node, int start, int end) { lb_dom_set_selection(node, start, end); }

// --- focus ---

void WebDom::focus(NodeId node, bool preventScroll) { lb_dom_focus(node, preventScroll ? 1 : 0); }
void WebDom::blur(NodeId node) { lb_dom_blur(node); }
NodeId WebDom::activeElement() { return lb_dom_active(); }

// --- layout and scrolling ---

Rect WebDom::boundingRect(NodeId node) {
  double out[4];
  lb_dom_rect(node, out);
  return {out[0], out[1], out[2], out[3]};
}
Size WebDom::clientSize(NodeId node) {
  double out[2];
  lb_dom_client_size(node, out);
  return {out[0], out[1]};
}
ScrollState WebDom::scrollState(NodeId node) {
  double out[6];
  lb_dom_scroll_state(node, out);
  return {out[0], out[1], out[2], out[3], out[4], out[5]};
}
void WebDom::scrollTo(NodeId node, std::optional<double> top, std::optional<double> left, bool smooth) {
  lb_dom_scroll_to(node, top.value_or(NAN), left.value_or(NAN), smooth ? 1 : 0);
}
void WebDom::scrollIntoView(NodeId node, ScrollBlock block, bool smooth) {
  lb_dom_scroll_into_view(node, static_cast<int>(block), smooth ? 1 : 0);
}

// --- events ---

ListenerId WebDom::addListener(NodeId target, std::string_view type, EventHandler handler, ListenOptions options) {
  ListenerId id = m_nextListener++;
  int flags = (options.capture ? 1 : 0) | (options.passive ? 2 : 0) | (options.once ? 4 : 0);
  // The entry goes in before the browser is asked to listen and comes out again on failure, so a
  // result of 0 leaves nothing behind.
  m_listeners.emplace(id, Listener{std::make_shared<EventHandler>(std::move(handler)), options.once});
  if (!lb_dom_listen(target, LB_TEXT(type), id, flags)) {
    m_listeners.erase(id);
    return 0;
  }
  return id;
}

ListenerId WebDom::observeSize(NodeId node, EventHandler handler) {
  ListenerId id = m_nextListener++;
  // once is false because a size can change many times. The entry sits in the same table as the
  // event listeners, so deliver and removeListener work on it unchanged.
  m_listeners.emplace(id, Listener{std::make_shared<EventHandler>(std::move(handler)), false});
  if (!lb_dom_observe_size(node, id)) {
    m_listeners.erase(id);
    return 0;
  }
  return id;
}

void WebDom::removeListener(ListenerId id) {
  auto it = m_listeners.find(id);
  if (it == m_listeners.end()) return;
  lb_dom_unlisten(id);
  auto keep = std::move(it->second.handler);  // the handler may be the caller: destroy it last
  m_listeners.erase(it);
}

int WebDom::deliver(ListenerId id, DomEvent& event) {
  auto it = m_listeners.find(id);
  if (it == m_listeners.end()) return 0;
  // This second reference keeps the handler alive if it removes its own listener during the call.
  // The iterator is not used after the call, since the handler may add or remove entries.
  std::shared_ptr<EventHandler> handler = it->second.handler;
  // A one-shot entry leaves the table before the call, so an event raised from inside the handler
  // cannot run it again.
  if (it->second.once) m_listeners.erase(it);
  (*handler)(event);
  // A handler that prevents the default and stops propagation gives 1 + 2 = 3. defaultPrevented
  // starts from the browser's own state, so bit 1 is also set when an earlier listener had
  // prevented the default and this one did nothing.
  return (event.defaultPrevented ? 1 : 0) | (event.propagationStopped ? 2 : 0) |
         (event.immediatePropagationStopped ? 4 : 0);
}

void WebDom::dispatchCustomEvent(NodeId target, std::string_view type, std::string_view detailJson) {
  // The detail goes over as JSON text, and an empty string is not valid JSON while null is.
  std::string_view detail = detailJson.empty() ? std::string_view("null") : detailJson;
  lb_dom_dispatch_custom(target, LB_TEXT(type), LB_TEXT(detail));
}
void WebDom::setPointerCapture(NodeId node, int pointerId) { lb_dom_pointer_capture(node, pointerId, 1); }
void WebDom::releasePointerCapture(NodeId node, int pointerId) { lb_dom_pointer_capture(node, pointerId, 0); }

// --- animations ---

AnimationId WebDom::animate(NodeId node, std::string_view keyframesJson, const AnimationOptions& options,
                            std::function<void()> onFinish) {
  // The registry id doubles as the AnimationId. The entry is added before JS starts the animation,
  // so that the finish has something to find, and it is one-shot because an animation reports its
  // end once.
  AnimationId id = Callbacks::instance().add(
      [onFinish = std::move(onFinish)](Completion&) {
        // Calling an empty std::function throws, so this test is what lets a caller pass no
        // onFinish.
        if (onFinish) onFinish();
      },
      true);
  lb_dom_animate(node, LB_TEXT(keyframesJson), options.durationMs, options.delayMs, LB_TEXT(options.easing),
                 LB_TEXT(options.fill), options.iterations, id);
  return id;
}

void WebDom::cancelAnimation(AnimationId animation) {
  if (!animation) return;
  lb_dom_cancel_animation(animation);
  // With the entry gone, a completion still on its way finds nothing and onFinish does not run. If
  // the animation had already finished, its entry was erased then and this line changes nothing.
  Callbacks::instance().remove(animation);
}

// --- document ---

bool WebDom::documentHidden() { return lb_dom_hidden() != 0; }
bool WebDom::documentHasFocus() { return lb_dom_has_focus() != 0; }
void WebDom::setTitle(std::string_view title) { lb_dom_set_title(LB_TEXT(title)); }
void WebDom::decodeImage(NodeId image, std::function<void(bool decoded)> done) {
  // Only status 1 counts as decoded; any other status reaches done as false. done is called
  // without a test, so it must hold a function.
  lb_dom_decode_image(image, Callbacks::instance().add(
                                 [done = std::move(done)](Completion& c) { done(c.status == 1); }, true));
}

void WebDom::whenFontsReady(std::function<void()> callback) {
  lb_dom_fonts_ready(Callbacks::instance().add([callback = std::move(callback)](Completion&) { callback(); }, true));
}

}  // namespace lanternby::web

// Entry point for JS, called while the browser is still dispatching, so the returned flags can
// take effect on the live event. It takes over the five text buffers, each of which may be null,
// and frees them by reading them.
extern "C" EMSCRIPTEN_KEEPALIVE int lb_web_dom_event(std::uint32_t listener, char* type, char* key, char* code,
                                                     char* pointerType, char* detail) {
  using namespace lanternby;
  using namespace lanternby::web;
  const double* slot = WebDom::eventSlot();
  DomEvent event;
  event.type = takeText(type);
  event.key = takeText(key);
  event.code = takeText(code);
  event.pointerType = takeText(pointerType);
  // Null leaves detailJson as DomEvent initialises it; takeText would overwrite it with an empty
  // string.
  if (auto text = takeString(detail)) event.detailJson = std::move(*text);
  event.target = handle(slot[kTarget]);
  event.currentTarget = handle(slot[kCurrentTarget]);
  event.relatedTarget = handle(slot[kRelatedTarget]);
  // The phase arrives as a plain number, so the enumerators of EventPhase must have the values
  // that JS writes.
  event.phase = static_cast<EventPhase>(static_cast<int>(slot[kPhase]));
  event.cancelable = slot[kCancelable] != 0;
  event.shiftKey = slot[kShift] != 0;
  event.altKey = slot[kAlt] != 0;
  event.ctrlKey = slot[kCtrl] != 0;
  event.metaKey = slot[kMeta] != 0;
  event.isComposing = slot[kComposing] != 0;
  event.repeat = slot[kRepeat] != 0;
  event.button = static_cast<int>(slot[kButton]);
  event.buttons = static_cast<int>(slot[kButtons]);
  event.pointerId = static_cast<int>(slot[kPointerId]);
  event.isPrimary = slot[kPrimary] != 0;
  event.clientX = slot[kClientX];
  event.clientY = slot[kClientY];
  event.deltaX = slot[kDeltaX];
  event.deltaY = slot[kDeltaY];
  event.deltaMode = static_cast<int>(slot[kDeltaMode]);
  event.timeStamp = slot[kTimeStamp];
  event.persisted = slot[kPersisted] != 0;
  event.defaultPrevented = slot[kDefaultPrevented] != 0;
  WebDom* dom = WebDom::current();
  // With no WebDom alive the event is dropped and JS is told to change nothing; the text buffers
  // were already freed above.
  return dom ? dom->deliver(listener, event) : 0;
}
