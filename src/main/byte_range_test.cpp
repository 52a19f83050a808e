#include "byte_range.h"

#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

using Kind = RangeDecision::Kind;

struct RangeCase {
  const char* header;  // nullptr: no Range header
  std::uint64_t size;
  Kind kind;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

TEST(ByteRange, DecidesEachHeaderAsHttpSays) {
  const RangeCase cases[] = {
      {nullptr, 100, Kind::Whole},
      {"bytes=0-9", 100, Kind::Partial, 0, 9},
      {"bytes=10-", 100, Kind::Partial, 10, 99},
      {"bytes=90-200", 100, Kind::Partial, 90, 99},  // the end is clamped to the body
      {"bytes=-10", 100, Kind::Partial, 90, 99},
      {"bytes=-500", 100, Kind::Partial, 0, 99},  // a suffix longer than the body is the whole body
      {"bytes=99-99", 100, Kind::Partial, 99, 99},
      {" bytes= 5 - 6 ", 100, Kind::Partial, 5, 6},
      {"bytes=100-", 100, Kind::Unsatisfiable},  // starts past the end
      {"bytes=0-", 0, Kind::Unsatisfiable},
      {"bytes=-0", 100, Kind::Unsatisfiable},
      {"bytes=-5", 0, Kind::Unsatisfiable},
      {"bytes=9-3", 100, Kind::Whole},      // broken ranges are ignored
      {"bytes=0-1,5-6", 100, Kind::Whole},  // several ranges: the whole body instead
      {"items=0-1", 100, Kind::Whole},
      {"bytes=a-b", 100, Kind::Whole},
      {"bytes=-", 100, Kind::Whole},
      {"bytes=5", 100, Kind::Whole},
      {"bytes=18446744073709551616-", 100, Kind::Whole},  // does not fit in 64 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "(none)");
    auto decision = decideRange(c.header ? std::optional<std::string_view>(c.header) : std::nullopt, c.size);
    EXPECT_EQ(decision.kind, c.kind);
    if (c.kind == Kind::Partial) {
      EXPECT_EQ(decision.range.first, c.first);
      EXPECT_EQ(decision.range.last, c.last);
    }
  }
}

}  // namespace
}  // namespace lanternby::host
