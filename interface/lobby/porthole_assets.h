// The decoded picture pairs (plate and depth map) the porthole draws, kept for at most two rooms:
// moving the carousel back and forth does not decode the same images again.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "interface/platform/platform.h"
#include "interface/room/dolly_renderer.h"

namespace lanternby {

// Two <img> elements that have loaded; released when the last holder lets go.
class PortholeImages {
 public:
  PortholeImages(Dom& dom, NodeId plate, NodeId depth) : m_dom(dom), m_images{plate, depth} {}
  ~PortholeImages();
  PortholeImages(const PortholeImages&) = delete;
  PortholeImages& operator=(const PortholeImages&) = delete;
  room::DollyImages images() const { return m_images; }

 private:
  Dom& m_dom;
  room::DollyImages m_images;
};

class PortholeAssets {
 public:
  static constexpr std::size_t kRooms = 2;
  explicit PortholeAssets(Platform& platform) : m_platform(platform) {}
  ~PortholeAssets();
  PortholeAssets(const PortholeAssets&) = delete;
  PortholeAssets& operator=(const PortholeAssets&) = delete;

  using Done = std::function<void(Result<std::shared_ptr<PortholeImages>>)>;
  // The pair of one room; a hit becomes the most recent, a third room evicts the least recent and
  // a failed load is forgotten. Ending the registration drops `done`.
  Registration load(const std::string& roomId, const std::string& plate, const std::string& depth, Done done);

  std::vector<std::string> cachedRoomsForTesting() const;

 private:
  struct Entry {
    std::string roomId;
    NodeId plate = 0, depth = 0;
    int loaded = 0;
    bool failed = false;
    std::shared_ptr<PortholeImages> ready;
    Registrations listeners;
    std::vector<std::pair<std::uint64_t, Done>> waiters;
  };
  void settle(const std::shared_ptr<Entry>& entry);

  Platform& m_platform;
  std::list<std::shared_ptr<Entry>> m_entries;  // most recent first
  std::uint64_t m_nextWaiter = 1;
};

}  // namespace lanternby
