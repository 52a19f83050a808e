// Whether the user is seated, with a generation that grows at every sit and stand, so that work
// begun while seated (contact loads, mark-read retries, answers) can tell it is still current.
#pragma once

#include <cstdint>
#include <optional>

namespace lanternby::social {

class SeatedSession {
 public:
  void seated() {
    m_seated = true;
    ++m_generation;
  }
  void stood() {
    m_seated = false;
    ++m_generation;
  }
  bool isSeated() const { return m_seated; }
  std::optional<std::uint64_t> capture() const {
    return m_seated ? std::optional<std::uint64_t>(m_generation) : std::nullopt;
  }
  bool isCurrent(std::optional<std::uint64_t> generation) const {
    return m_seated && generation && *generation == m_generation;
  }

 private:
  bool m_seated = false;
  std::uint64_t m_generation = 0;
};

}  // namespace lanternby::social
