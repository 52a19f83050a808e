// The short texts of the social screens, at the boundaries where their wording changes.
#include "social_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::social {
namespace {

constexpr double kMinute = 60000;

// The rows sit on both sides of each change in wording. Minutes round down, so 59 minutes and 59
// seconds still read "59 min", and a whole hour drops its minutes part.
TEST(SittingLabel, CountsWholeMinutesAndHours) {
  const double now = 1'800'000'000'000;
  struct Case {
    double sat;
    const char* label;
  } cases[] = {
      {now - 59'000, "Just arrived"},         {now + 5 * kMinute, "Just arrived"},  // a clock ahead of ours
      {now - 60'000, "Here for 1 min"},       {now - 59 * kMinute - 59'000, "Here for 59 min"},
      {now - 60 * kMinute, "Here for 1 hr"},  {now - 61 * kMinute, "Here for 1 hr 1 min"},
      {now - 120 * kMinute, "Here for 2 hr"},
  };
  for (const Case& c : cases) EXPECT_EQ(sittingLabel(c.sat, now), c.label) << (now - c.sat);
  // One bad value on either side is enough for the fallback, so NaN is tried as the start and
  // infinity as the present.
  EXPECT_EQ(sittingLabel(std::numeric_limits<double>::quiet_NaN(), now), "Just arrived");
  EXPECT_EQ(sittingLabel(now, std::numeric_limits<double>::infinity()), "Just arrived");
}

// Seconds round up before minutes are split off: 59,001 ms is 60 seconds and reads "1m", and
// 3,599,500 ms is 3600 seconds and reads "60m", since this text has no hours.
TEST(ReadyInText, RoundsUpToWholeSecondsAndNeverShowsZero) {
  struct Case {
    double ms;
    const char* text;
  } cases[] = {{200, "1s"},    {0, "1s"},      {-5, "1s"},        {1000, "1s"},    {1001, "2s"},      {59'000, "59s"},
               {59'001, "1m"}, {60'000, "1m"}, {61'000, "1m 1s"}, {120'000, "2m"}, {3'599'500, "60m"}};
  for (const Case& c : cases) EXPECT_EQ(readyInText(c.ms), c.text) << c.ms;
}

// Here rounding goes to the nearest unit: 0.4 minutes is "just now" but 0.6 is a minute, and 150
// minutes is 2.5 hours, which rounds up to 3.
TEST(TimeAgo, RoundsToMinutesThenHours) {
  const double now = 1'800'000'000'000;
  struct Case {
    double minutesAgo;
    const char* text;
  } cases[] = {{0, "just now"},      {0.4, "just now"},      {0.6, "a minute ago"}, {1, "a minute ago"},
               {3, "3 minutes ago"}, {54, "54 minutes ago"}, {55, "an hour ago"},   {89, "an hour ago"},
               {90, "2 hours ago"},  {150, "3 hours ago"},   {-10, "just now"}};
  for (const Case& c : cases) EXPECT_EQ(timeAgo(now - c.minutesAgo * kMinute, now), c.text) << c.minutesAgo;
}

TEST(CountryName, NamesKnownCodesInAnyCaseAndFallsBackToTheCode) {
  FakePlatform fake;
  EXPECT_EQ(countryName(fake.intl, "fr"), "France");
  EXPECT_EQ(countryName(fake.intl, "JP"), "Japan");
  // With no name to show, the code itself comes back, already in upper case.
  EXPECT_EQ(countryName(fake.intl, "zz"), "ZZ");
}

}  // namespace
}  // namespace lanternby::social
