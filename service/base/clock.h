#pragma once

// The service clock: milliseconds since the Unix epoch. Operators may shift it (a test hook that
// lets expiry paths be tried without waiting an hour); everything that asks "what time is it"
// goes through one Clock so the shift is seen consistently.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override;
  void setOffsetMs(std::int64_t offset) { m_offsetMs.store(offset); }
  std::int64_t offsetMs() const { return m_offsetMs.load(); }

 private:
  std::atomic<std::int64_t> m_offsetMs{0};
};

// "2026-12-18T10:47:27.000Z": fixed width, so text order equals time order.
std::string formatIso8601(std::int64_t epochMs);

// Reads "YYYY-MM-DDTHH:MM[:SS[.fff]]" followed by "Z" or "+HH:MM"/"-HH:MM".
std::optional<std::int64_t> parseIso8601(std::string_view);

}  // namespace lanternby
