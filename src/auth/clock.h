// Wall-clock time in whole seconds, behind an interface so tests can move it.
#pragma once

#include <cstdint>

namespace lanternby::auth {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since the Unix epoch.
  virtual int64_t nowSeconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t nowSeconds() const override;
};

}  // namespace lanternby::auth
