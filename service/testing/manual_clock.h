#pragma once

#include "service/base/clock.h"

namespace lanternby::testing {

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMs = 1'718'000'000'000) : m_nowMs(startMs) {}
  std::int64_t nowMs() const override { return m_nowMs; }
  void advance(std::int64_t ms) { m_nowMs += ms; }

 private:
  std::int64_t m_nowMs;
};

}  // namespace lanternby::testing
