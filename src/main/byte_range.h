// Byte ranges of a response (media elements ask for them to seek).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanternby::host {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
};

struct RangeDecision {
  enum class Kind { Whole, Partial, Unsatisfiable } kind = Kind::Whole;
  ByteRange range;  // for Partial
};

// Decides how to answer a Range header for a body of `size` bytes. A single "bytes=" range is honoured;
// a header that cannot be read, or asks for several ranges, is ignored and the whole body is sent.
RangeDecision decideRange(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace lanternby::host
