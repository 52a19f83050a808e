/*
 * Stands in for the browser window around the fake DOM: its location, size, focus, visibility and
 * media queries. Setters store the new state first and then notify synchronously, either by
 * dispatching an event through the DOM or by calling registered watchers, so a listener that reads
 * the page back sees the new value. Watchers are held by id and end with their Registration, which
 * may outlive the page.
 */
#include "fake_page.h"

#include <cctype>

#include "fake_url.h"

namespace lanternby {

FakePage::FakePage(FakeDom& dom) : m_dom(dom) { setLocation("http://127.0.0.1:8787/"); }

FakePage::~FakePage() {
  // Moved out and cleared before they die, so a callback whose destructor ends another
  // registration erases from an empty table and not from one being torn down.
  auto media = std::move(m_mediaWatchers);
  auto viewport = std::move(m_viewportWatchers);
  m_mediaWatchers.clear();
  m_viewportWatchers.clear();
}

// Makes queries comparable as keys: "  (Min-Width:   600px) " becomes "(min-width: 600px)". A
// space is written only once another character follows, which drops trailing ones. Spacing that is
// absent is not added, so "(min-width:600px)" is a different key.
std::string FakePage::normalized(std::string_view query) {
  std::string out;
  bool space = false;
  for (char c : query) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool FakePage::setLocation(std::string_view url) {
  auto parsed = parseLocation(url);
  // A URL that does not parse leaves the current location as it was.
  if (!parsed) return false;
  m_location = std::move(*parsed);
  return true;
}

void FakePage::send(NodeId target, std::string_view type, bool persisted) {
  DomEvent event;
  event.type = std::string(type);
  event.cancelable = false;
  event.persisted = persisted;
  m_dom.dispatchEvent(target, event, false);
}

void FakePage::setOnline(bool online) {
  // Repeating the current state sends nothing, whereas setWindowSize() sends "resize" even for an
  // equal size.
  if (online == m_online) return;
  m_online = online;
  send(kWindowTarget, online ? "online" : "offline");
}

void FakePage::setWindowSize(Size size) {
  m_windowSize = size;
  send(kWindowTarget, "resize");
}

void FakePage::setHidden(bool hidden) {
  if (hidden == m_dom.documentHidden()) return;
  m_dom.setDocumentHidden(hidden);
  send(kDocumentTarget, "visibilitychange");
}

void FakePage::setWindowFocus(bool focused) {
  if (focused == m_dom.documentHasFocus()) return;
  m_dom.setDocumentHasFocus(focused);
  send(kWindowTarget, focused ? "focus" : "blur");
}

void FakePage::pageHide(bool persisted) { send(kWindowTarget, "pagehide", persisted); }
void FakePage::pageShow(bool persisted) { send(kWindowTarget, "pageshow", persisted); }

Registration FakePage::onVisualViewportChange(std::function<void()> callback) {
  std::uint32_t id = m_nextWatcher++;
  m_viewportWatchers.emplace(id, std::make_shared<std::function<void()>>(std::move(callback)));
  // The handle keeps only a weak reference, so ending it after the page is gone does nothing
  // instead of reaching into a destroyed map.
  std::weak_ptr<bool> alive = m_alive;
  return Registration([this, alive, id] {
    if (!alive.expired()) m_viewportWatchers.erase(id);
  });
}

void FakePage::setVisualViewport(std::optional<VisualViewport> viewport) {
  m_visualViewport = viewport;
  // Iterates over a copy because callbacks may add or remove watchers. Those removed meanwhile are
  // skipped by the lookup, those added wait for the next change, and the shared pointers keep a
  // callback alive even if it removes itself.
  auto watchers = m_viewportWatchers;
  for (auto& [id, callback] : watchers)
    if (m_viewportWatchers.count(id)) (*callback)();
}

// A query the test has never set does not match.
bool FakePage::matchesMedia(std::string_view query) {
  auto it = m_media.find(normalized(query));
  return it != m_media.end() && it->second;
}

Registration FakePage::watchMedia(std::string_view query, std::function<void(bool matches)> callback) {
  std::uint32_t id = m_nextWatcher++;
  m_mediaWatchers.emplace(
      id, MediaWatcher{normalized(query), std::make_shared<std::function<void(bool)>>(std::move(callback))});
  std::weak_ptr<bool> alive = m_alive;
  return Registration([this, alive, id] {
    if (!alive.expired()) m_mediaWatchers.erase(id);
  });
}

void FakePage::setMedia(std::string_view query, bool matches) {
  std::string key = normalized(query);
  // An unset query counts as false, so setting it to false for the first time notifies nobody.
  bool before = m_media.count(key) && m_media[key];
  m_media[key] = matches;
  if (before == matches) return;
  auto watchers = m_mediaWatchers;
  for (auto& [id, watcher] : watchers)
    if (watcher.query == key && m_mediaWatchers.count(id)) (*watcher.callback)(matches);
}

}  // namespace lanternby
