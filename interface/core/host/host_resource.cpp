/*
 * Closes a host-side object at most once per open handle: close(), destruction and move assignment
 * share one path, and m_open decides whether a command is sent.
 */
#include "host_resource.h"

#include "interface/core/host/host.h"

namespace lanternby {

HostResource& HostResource::operator=(HostResource&& other) noexcept {
  if (this != &other) {
    // The old object must be closed before its number is overwritten, or nobody could name it any
    // more.
    close();
    m_platform = other.m_platform;
    m_rid = other.m_rid;
    m_open = std::exchange(other.m_open, false);
  }
  return *this;
}

HostResource::~HostResource() { close(); }

void HostResource::close(std::function<void(Result<void>)> done) {
  if (!m_open) {
    if (done) done({});
    return;
  }
  m_open = false;
  // The answer's lambda captures only `done`, not this handle, so it may arrive after the handle
  // is destroyed.
  invokeCommand(*m_platform, host_wire::kCloseResourceCommand, {{"rid", m_rid}},
                [done = std::move(done)](Result<Json> answer) {
                  if (!done) return;
                  if (!answer) return done(answer.error());
                  done({});
                });
}

}  // namespace lanternby
