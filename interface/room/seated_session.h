// Whether the user is seated in the room, with a generation that grows at every sit and stand.
// Work started while seated (a contact load, a retry) captures the generation and applies its
// result only while it is still current.
#pragma once

#include <cstdint>
#include <optional>

namespace lanternby::room {

class SeatedSession {
 public:
  // Each returns whether the state changed.
  bool seated() { return change(true); }
  bool stood() { return change(false); }

  bool isSeated() const { return m_seated; }
  std::uint64_t generation() const { return m_generation; }
  std::optional<std::uint64_t> capture() const {
    return m_seated ? std::optional<std::uint64_t>(m_generation) : std::nullopt;
  }
  bool isCurrent(std::uint64_t generation) const { return m_seated && generation == m_generation; }

 private:
  bool change(bool seated) {
    bool changed = m_seated != seated;
    m_seated = seated;
    ++m_generation;
    return changed;
  }
  bool m_seated = false;
  std::uint64_t m_generation = 0;
};

}  // namespace lanternby::room
