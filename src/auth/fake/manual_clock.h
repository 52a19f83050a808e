// A clock that moves only when the test moves it.
#pragma once

#include <atomic>
#include <chrono>

#include "../clock.h"

namespace lanternby::auth {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start = 1'800'000'000) : m_now(start) {}

  int64_t nowSeconds() const override { return m_now.load(); }
  void advance(std::chrono::seconds by) { m_now += by.count(); }

 private:
  std::atomic<int64_t> m_now;
};

}  // namespace lanternby::auth
