// Randomness: uniform numbers (Math.random), random bytes (getRandomValues) and UUID v4.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lanternby {

class Random {
 public:
  virtual ~Random() = default;
  virtual double next01() = 0;  // uniform in [0, 1)
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
  virtual bool canUuid() = 0;  // crypto.randomUUID exists (secure contexts only)
  virtual std::string uuidV4() = 0;
};

}  // namespace lanternby
