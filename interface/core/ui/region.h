// Region: a piece of the interface that owns one root element and everything built under it, the
// nodes, their listeners and the timers it started. Destroying the region (or reset()) cancels the
// timers, removes the listeners, takes the root out of the document and releases every node;
// replace() does the same for the old content once the new one stands in its place.
//
// A component derives from Region (or holds one) and builds in its constructor:
//
//   class Portal : public ui::Region {
//    public:
//     Portal(Platform& platform, const Place& place) : Region(platform) {
//       setRoot(el("button", {{"class", "portal"}, {"onclick", [this] { choose(); }}}, {place.name}));
//       after(1100, [this] { root().removeClass("portal--arriving"); });
//     }
//   };
//
// A component that lives long and gains and loses pieces (rows, messages, portraits) keeps each
// piece in a Region of its own, usually through a KeyedList, so that removing it frees it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "element.h"
#include "markup.h"
#include "timers.h"
#include "view.h"
#include "interface/platform/platform.h"

namespace lanternby::ui {

class Region {
 public:
  Region(Dom& dom, Scheduler& scheduler);
  explicit Region(Platform& platform) : Region(platform.dom, platform.scheduler) {}
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  virtual ~Region();

  Dom& dom() { return m_dom; }
  Scheduler& scheduler() { return m_scheduler; }
  // The root element, or an empty Element before setRoot() and after reset().
  Element root() const { return m_content->root; }

  // --- building: every node, listener and timer is owned by the current content ---
  Element el(std::string_view tag, std::initializer_list<Attr> attributes = {},
             std::initializer_list<Child> children = {}) {
    return m_content->view.buildElement(tag, attributes, children);
  }
  Element el(std::string_view tag, std::span<const Attr> attributes, std::span<const Child> children) {
    return m_content->view.buildElement(tag, attributes, children);
  }
  Element icon(std::initializer_list<std::string_view> paths, std::string_view viewBox = "0 0 24 24",
               std::string_view className = {}) {
    return m_content->view.buildIcon(paths, viewBox, className);
  }
  Element icon(std::span<const std::string_view> paths, std::string_view viewBox = "0 0 24 24",
               std::string_view className = {}) {
    return m_content->view.buildIcon(paths, viewBox, className);
  }
  Element text(std::string_view text) { return m_content->view.text(text); }
  // An existing node (the stage, the body) seen through this region; it is not owned.
  Element adopt(NodeId id) { return m_content->view.adopt(id); }
  Element byId(std::string_view id) { return m_content->view.byId(id); }

  void listen(const Element& target, std::string_view type, EventHandler handler, ListenOptions options = {}) {
    m_content->view.listen(target, type, std::move(handler), options);
  }
  void listen(NodeId target, std::string_view type, EventHandler handler, ListenOptions options = {}) {
    m_content->view.listen(target, type, std::move(handler), options);
  }
  Timers::Key after(double delayMs, std::function<void()> callback) {
    return m_content->timers.after(delayMs, std::move(callback));
  }
  Timers::Key every(double periodMs, std::function<void()> callback) {
    return m_content->timers.every(periodMs, std::move(callback));
  }
  Timers::Key nextFrame(std::function<void(double frameMs)> callback) {
    return m_content->timers.nextFrame(std::move(callback));
  }
  Timers& timers() { return m_content->timers; }
  // Any other registration (a subscription, a host listener), cancelled with the content.
  void own(Registration registration) { m_content->owned += std::move(registration); }

  // --- placing ---
  // Makes element (built by this region) the root. It is not attached anywhere; see mount().
  void setRoot(Element element) { m_content->root = element; }
  // Puts the root into parent, before `before` when given, otherwise last.
  void mount(Element parent, Element before = {});
  // Builds new content with build() (which returns its root) and puts it where the old root was
  // (an old root that was in no parent leaves the new one unplaced); then the old content is
  // destroyed. Returns the new root.
  Element replace(const std::function<Element()>& build);
  // Destroys the content: timers, listeners, the root's place in the document and every node.
  void reset();

 private:
  struct Content {
    Content(Dom& dom, Scheduler& scheduler) : view(dom), timers(scheduler) {}
    // Members go in reverse: owned registrations and timers first, listeners and nodes last.
    View view;
    Timers timers;
    Registrations owned;
    Element root;
  };
  void destroy(std::unique_ptr<Content> content);

  Dom& m_dom;
  Scheduler& m_scheduler;
  std::unique_ptr<Content> m_content;
};

}  // namespace lanternby::ui
