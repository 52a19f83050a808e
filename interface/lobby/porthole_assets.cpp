/*
 * Loads a room's plate and depth pictures as a pair and shares the result between callers. A first
 * request creates two img elements whose load and error events lead to settle(), which either
 * wraps them in a PortholeImages for the waiting callers or drops the entry and reports the
 * failure. Until that wrap the cache must release the elements itself; afterwards PortholeImages
 * does, so a pair can outlive its place in the cache.
 */
#include "porthole_assets.h"

#include <algorithm>

namespace lanternby {

PortholeImages::~PortholeImages() {
  m_dom.release(m_images.plate);
  m_dom.release(m_images.depth);
}

PortholeAssets::~PortholeAssets() {
  for (auto& entry : m_entries) {
    entry->listeners.clear();
    entry->waiters.clear();
    // A ready pair belongs to PortholeImages; releasing it here as well would release it twice.
    if (!entry->ready) {
      m_platform.dom.release(entry->plate);
      m_platform.dom.release(entry->depth);
    }
  }
}

Registration PortholeAssets::load(const std::string& roomId, const std::string& plate, const std::string& depth,
                                  Done done) {
  auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->roomId == roomId; });
  std::shared_ptr<Entry> entry;
  if (found != m_entries.end()) {
    entry = *found;
    m_entries.erase(found);
    m_entries.push_front(entry);
  } else {
    entry = std::make_shared<Entry>();
    entry->roomId = roomId;
    Dom& dom = m_platform.dom;
    entry->plate = dom.createElement("img");
    entry->depth = dom.createElement("img");
    // The listeners are stored in the entry, so a strong pointer in them would form a cycle.
    std::weak_ptr<Entry> weak = entry;
    for (NodeId image : {entry->plate, entry->depth}) {
      dom.setAttribute(image, "decoding", "async");
      dom.setAttribute(image, "alt", "");
      entry->listeners += dom.listen(image, "load", [this, weak](DomEvent&) {
        if (auto e = weak.lock()) {
          ++e->loaded;
          settle(e);
        }
      });
      entry->listeners += dom.listen(image, "error", [this, weak](DomEvent&) {
        if (auto e = weak.lock()) {
          e->failed = true;
          settle(e);
        }
      });
    }
    // Set after the listeners are in place, so that neither outcome can be missed.
    dom.setAttribute(entry->plate, "src", plate);
    dom.setAttribute(entry->depth, "src", depth);
    m_entries.push_front(entry);
    while (m_entries.size() > kRooms) {
      std::shared_ptr<Entry> evicted = m_entries.back();
      m_entries.pop_back();
      evicted->listeners.clear();
      if (!evicted->ready) {
        for (auto& [id, waiter] : std::exchange(evicted->waiters, {})) waiter(makeError("porthole-assets-evicted"));
        m_platform.dom.release(evicted->plate);
        m_platform.dom.release(evicted->depth);
      }
    }
  }
  if (entry->ready) {
    // A ready pair is answered during the call, which leaves nothing to cancel.
    done(entry->ready);
    return {};
  }
  std::uint64_t id = m_nextWaiter++;
  entry->waiters.emplace_back(id, std::move(done));
  std::weak_ptr<Entry> weak = entry;
  return Registration([weak, id] {
    if (auto e = weak.lock()) std::erase_if(e->waiters, [id](const auto& w) { return w.first == id; });
  });
}

void PortholeAssets::settle(const std::shared_ptr<Entry>& entry) {
  // One failure settles the pair at once; success needs both, so a loaded plate alone (1 < 2)
  // keeps waiting.
  if (!entry->failed && entry->loaded < 2) return;
  entry->listeners.clear();
  auto waiters = std::exchange(entry->waiters, {});
  if (entry->failed) {
    // Erased before the waiters run, so one that calls load() for this room again starts a fresh
    // entry.
    std::erase(m_entries, entry);
    m_platform.dom.release(entry->plate);
    m_platform.dom.release(entry->depth);
    for (auto& [id, waiter] : waiters) waiter(makeError("porthole-assets-failed"));
    return;
  }
  entry->ready = std::make_shared<PortholeImages>(m_platform.dom, entry->plate, entry->depth);
  for (auto& [id, waiter] : waiters) waiter(entry->ready);
}

std::vector<std::string> PortholeAssets::cachedRoomsForTesting() const {
  std::vector<std::string> rooms;
  for (const auto& entry : m_entries) rooms.push_back(entry->roomId);
  return rooms;
}

}  // namespace lanternby
