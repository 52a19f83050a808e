// Host-side objects the pages hold by number (rid) and release with close_resource.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace lanternby::host {

class HostResource {
 public:
  virtual ~HostResource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::unique_ptr<HostResource> resource) {
    std::uint32_t rid = m_nextRid++;
    m_resources.emplace(rid, std::move(resource));
    return rid;
  }
  HostResource* find(std::uint32_t rid) const {
    auto found = m_resources.find(rid);
    return found == m_resources.end() ? nullptr : found->second.get();
  }
  // False when no resource has that number.
  bool close(std::uint32_t rid) { return m_resources.erase(rid) == 1; }
  std::size_t size() const { return m_resources.size(); }

 private:
  std::uint32_t m_nextRid = 1;
  std::map<std::uint32_t, std::unique_ptr<HostResource>> m_resources;
};

}  // namespace lanternby::host
