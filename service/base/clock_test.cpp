/*
 * Checks the two ISO 8601 conversions against known instants, then against each other, and checks
 * that the operator's offset reaches nowMs.
 */
#include "service/base/clock.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

TEST(Clock, FormatsUtcWithMilliseconds) {
  EXPECT_EQ(formatIso8601(0), "1970-01-01T00:00:00.000Z");
  // The instants cover the epoch itself, a leap day in a century year divisible by 400, and a time
  // before 1970, where the division must round down.
  EXPECT_EQ(formatIso8601(1'718'000'000'123), "2024-06-10T06:13:20.123Z");
  EXPECT_EQ(formatIso8601(951'782'400'000), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(formatIso8601(-1), "1969-12-31T23:59:59.999Z");
}

TEST(Clock, ParsesWhatItFormatsAndCommonVariants) {
  for (std::int64_t ms : {0LL, 1'718'000'000'123LL, 951'782'400'000LL, 4'102'444'800'000LL})
    EXPECT_EQ(parseIso8601(formatIso8601(ms)), ms);
  EXPECT_EQ(parseIso8601("2024-06-10T08:13:20+02:00"), 1'718'000'000'000);
  // Without seconds the time means the start of the minute, 20 seconds before the 06:13:20 used
  // above.
  EXPECT_EQ(parseIso8601("2024-06-10T06:13Z"), 1'717'999'980'000);
  EXPECT_EQ(parseIso8601("2024-06-10T06:13:20.5Z"), 1'718'000'000'500);
}

TEST(Clock, RefusesImpossibleOrZonelessTimes) {
  for (std::string_view bad :
       {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-06-10T24:00:00Z",
        "2024-06-10T06:13:20", "2024-06-10", "tomorrow", "2024-06-10T06:13:20Zjunk"})
    EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
}

TEST(Clock, OffsetShiftsTheServiceClock) {
  SystemClock clock;
  std::int64_t before = clock.nowMs();
  clock.setOffsetMs(3'600'000);
  // Real time passes between the two readings, so only a lower bound can be checked.
  EXPECT_GE(clock.nowMs(), before + 3'600'000);
  EXPECT_EQ(clock.offsetMs(), 3'600'000);
}

}  // namespace
}  // namespace lanternby
