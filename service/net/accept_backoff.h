#pragma once

// When a listener may accept again after a failed accept. Out of descriptors or kernel memory,
// the pending connection stays in the backlog and the listener stays readable: accepting again
// at once would only spin. Internal to service/net.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace lanternby::net {

class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{10};
  static constexpr std::chrono::milliseconds kLongest{1'000};

  // The pause before the next accept after this error (an errno value); nothing: accept at once.
  std::optional<std::chrono::milliseconds> afterError(int error) {
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return std::nullopt;
    std::chrono::milliseconds pause = m_next;
    m_next = std::min(m_next * 2, kLongest);
    return pause;
  }

  void succeeded() { m_next = kFirst; }

 private:
  std::chrono::milliseconds m_next = kFirst;
};

}  // namespace lanternby::net
