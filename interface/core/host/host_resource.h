// A host-side object (the update handle) known to the interface only by its number. The owner
// closes it, or destroying the owner does.
#pragma once

#include <cstdint>
#include <functional>

#include "interface/platform/platform.h"
#include "common/result.h"

namespace lanternby {

class HostResource {
 public:
  HostResource(Platform& platform, std::uint64_t rid) : m_platform(&platform), m_rid(rid) {}
  HostResource(HostResource&& other) noexcept
      : m_platform(other.m_platform), m_rid(other.m_rid), m_open(std::exchange(other.m_open, false)) {}
  HostResource& operator=(HostResource&& other) noexcept;
  HostResource(const HostResource&) = delete;
  HostResource& operator=(const HostResource&) = delete;
  ~HostResource();

  std::uint64_t rid() const { return m_rid; }
  bool isOpen() const { return m_open; }
  // Sends closeResource with the rid, once; later calls complete at once without sending.
  void close(std::function<void(Result<void>)> done = {});

 private:
  Platform* m_platform;
  std::uint64_t m_rid;
  bool m_open = true;
};

}  // namespace lanternby
