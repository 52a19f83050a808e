// FakeRandom: seeded, so every run draws the same numbers, bytes and UUIDs. A test can also
// queue exact values for next01() (to pin a jitter or a random choice).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "interface/platform/random.h"

namespace lanternby {

class FakeRandom final : public Random {
 public:
  explicit FakeRandom(std::uint64_t seed = 0x5eed) : m_state(seed) {}

  double next01() override;
  void fill(std::span<std::uint8_t> bytes) override;
  bool canUuid() override { return m_canUuid; }
  std::string uuidV4() override;

  // --- test controls ---
  void setCanUuid(bool can) { m_canUuid = can; }
  // The next calls of next01() return these values, in order, before the generator resumes.
  void queueValues(std::initializer_list<double> values) { m_queued.insert(m_queued.end(), values); }
  void reseed(std::uint64_t seed) { m_state = seed; }
  int uuidCount() const { return m_uuids; }

 private:
  std::uint64_t nextBits();  // splitmix64

  std::uint64_t m_state;
  bool m_canUuid = true;
  std::deque<double> m_queued;
  int m_uuids = 0;
};

}  // namespace lanternby
