#include "region.h"

namespace lanternby::ui {

Region::Region(Dom& dom, Scheduler& scheduler)
    : m_dom(dom), m_scheduler(scheduler), m_content(std::make_unique<Content>(dom, scheduler)) {}

Region::~Region() { destroy(std::move(m_content)); }

void Region::mount(Element parent, Element before) {
  if (!root() || !parent) return;
  parent.insertBefore(root(), before);
}

Element Region::replace(const std::function<Element()>& build) {
  std::unique_ptr<Content> old = std::exchange(m_content, std::make_unique<Content>(m_dom, m_scheduler));
  Element fresh = build();
  m_content->root = fresh;
  if (Element parent = old->root ? old->root.parent() : Element(); parent && fresh)
    parent.insertBefore(fresh, old->root);
  destroy(std::move(old));
  return fresh;
}

void Region::reset() { destroy(std::exchange(m_content, std::make_unique<Content>(m_dom, m_scheduler))); }

void Region::destroy(std::unique_ptr<Content> content) {
  if (!content) return;
  content->owned.clear();
  content->timers.clear();
  // Listeners go before the root leaves the document: a browser may fire blur on the way out, and
  // a subclass's handlers must not run once its members are gone.
  content->view.stopListening();
  if (content->root && content->root.parent()) content->root.remove();
  content->view.clear();
}

}  // namespace lanternby::ui
