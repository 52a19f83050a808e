/*
 * Checks the fake's date, text and region functions against fixed expectations, so code tested
 * with it sees browser-like output. Each test builds its own FakeIntl, which starts in en-US and
 * Europe/Berlin, and changes the locale or zone where a case needs it. Instants are written as ISO
 * text and turned into epoch milliseconds by parseDate, so the formatting tests also depend on the
 * parser.
 */
#include "fake_intl.h"

#include <gtest/gtest.h>

#include "fake_loop.h"

namespace lanternby {
namespace {

std::string joined(const std::vector<TimePart>& parts) {
  std::string text;
  for (const auto& part : parts) text += part.value;
  return text;
}

// Turns ISO text into epoch milliseconds. A text that does not parse is reported by a non-fatal
// check and yields 0, so the calling test goes on with the epoch instead of reading an empty
// optional.
double utc(FakeIntl& intl, std::string_view iso) {
  auto ms = intl.parseDate(iso);
  EXPECT_TRUE(ms) << iso;
  return ms.value_or(0);
}

TEST(FakeIntl, ZoneOffsetsFollowTheirSummerRules) {
  FakeIntl intl;
  intl.setLocale("en-GB");
  struct Case {
    const char* zone;
    const char* instant;
    const char* local;
  };
  // The Berlin and Los Angeles rows sit on both sides of a clock change. In Berlin 00:59Z is 01:59
  // at +1 and one minute later 01:00Z is 03:00 at +2, so local 02:00 to 02:59 is skipped. In
  // October the offset drops back to +1, and 01:00Z shows 02:00 a second time.
  const Case cases[] = {
      {"UTC", "2026-07-01T12:00Z", "12:00"},
      {"Asia/Tokyo", "2026-03-04T12:00Z", "21:00"},
      {"Europe/London", "2026-07-01T12:00Z", "13:00"},
      {"Europe/London", "2026-12-01T12:00Z", "12:00"},
      {"Europe/Berlin", "2026-03-29T00:59Z", "01:59"},  // last minute of winter time
      {"Europe/Berlin", "2026-03-29T01:00Z", "03:00"},  // summer time starts
      {"Europe/Berlin", "2026-10-25T00:59Z", "02:59"},
      {"Europe/Berlin", "2026-10-25T01:00Z", "02:00"},  // back to winter time
      {"America/Los_Angeles", "2026-03-08T09:59Z", "01:59"},
      {"America/Los_Angeles", "2026-03-08T10:00Z", "03:00"},
      {"America/Los_Angeles", "2026-11-01T08:59Z", "01:59"},
      {"America/Los_Angeles", "2026-11-01T09:00Z", "01:00"},
      {"America/Toronto", "2026-07-01T12:00Z", "08:00"},
      {"America/Toronto", "2026-01-15T12:00Z", "07:00"},
  };
  for (const Case& c : cases) {
    auto parts = intl.hourMinuteParts(c.zone, utc(intl, c.instant));
    // Fatal on purpose: the next line dereferences the optional, which would be undefined for a
    // zone that gave no parts.
    ASSERT_TRUE(parts) << c.zone;
    EXPECT_EQ(joined(*parts), c.local) << c.zone << " at " << c.instant;
  }
  EXPECT_EQ(intl.hourMinuteParts("Mars/Olympus", 0), std::nullopt);
}

TEST(FakeIntl, TwelveHourPartsLikeCurrentBrowsers) {
  FakeIntl intl;  // en-US
  auto parts = intl.hourMinuteParts("UTC", utc(intl, "2026-03-04T15:05Z"));
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts,
            (std::vector<TimePart>{
                {"hour", "3"}, {"literal", ":"}, {"minute", "05"}, {"literal", "\u202F"}, {"dayPeriod", "PM"}}));
  // Hour 0 is written as 12 on the twelve-hour clock, so half past midnight is 12:30 AM.
  EXPECT_EQ(joined(*intl.hourMinuteParts("UTC", utc(intl, "2026-03-04T00:30Z"))),
            "12:30\u202F"
            "AM");
}

TEST(FakeIntl, FormatsDatesInTheLocalZone) {
  FakeIntl intl;                                    // Europe/Berlin, en-US
  // Berlin is at +1 in early March, so 23:30Z is 00:30 on the 5th; a formatter working in UTC
  // would give the wrong day in every style below.
  double instant = utc(intl, "2026-03-04T23:30Z");  // already Thursday in Berlin
  EXPECT_EQ(intl.formatDate(instant, DateStyle::WeekdayFullDate), "Thursday, March 5, 2026");
  EXPECT_EQ(intl.formatDate(instant, DateStyle::MonthDayShort), "Mar 5");
  EXPECT_EQ(intl.formatDate(instant, DateStyle::MonthYearLong), "March 2026");
  EXPECT_EQ(intl.formatDate(instant, DateStyle::WeekdayMonthDayShort), "Thu, Mar 5");
  EXPECT_EQ(intl.formatDate(instant, DateStyle::HourMinute),
            "12:30\u202F"
            "AM");
  intl.setLocale("en-GB");
  EXPECT_EQ(intl.formatDate(instant, DateStyle::LocalDateTime), "5 Mar 2026, 00:30");
  // With no zone set the formatter falls back to UTC, so the same instant reads 23:30 again
  // instead of 00:30.
  intl.setTimeZone(std::nullopt);
  EXPECT_EQ(intl.resolvedTimeZone(), std::nullopt);
  EXPECT_EQ(intl.formatDate(instant, DateStyle::HourMinute), "23:30");
}

TEST(FakeIntl, ParsesTheIsoFormsDateParseAccepts) {
  FakeIntl intl;
  EXPECT_EQ(intl.parseDate("2026-03-04T12:00:00Z"), FakeLoop::kDefaultWallMs);
  EXPECT_EQ(intl.parseDate("2026-03-04T12:00:00.250Z"), FakeLoop::kDefaultWallMs + 250);
  // The offset is subtracted to reach UTC: 13:30 minus 1:30 is 12:00Z, the loop's default wall
  // time.
  EXPECT_EQ(intl.parseDate("2026-03-04T13:30:00+01:30"), FakeLoop::kDefaultWallMs);
  EXPECT_EQ(intl.parseDate("2026-03-04"), FakeLoop::kDefaultWallMs - 12 * 3600000.0);  // date only: UTC
  EXPECT_EQ(intl.parseDate("2026-03-04T13:00"), FakeLoop::kDefaultWallMs);             // no offset: local (Berlin, +1)
  // Out-of-range fields, trailing text and unpadded digits must be rejected as a whole, not parsed
  // up to the first bad character.
  for (const char* bad : {"", "yesterday", "2026-13-01", "2026-03-04T25:00Z", "2026-03-04T12:00Zjunk", "2026-3-4"})
    EXPECT_EQ(intl.parseDate(bad), std::nullopt) << bad;
}

TEST(FakeIntl, UpperCasesBeyondAscii) {
  FakeIntl intl;
  // One letter can become two: ß turns into SS, so code may not assume that the letter count stays
  // the same.
  EXPECT_EQ(intl.toLocaleUpperCase("élan straße"), "ÉLAN STRASSE");
  EXPECT_EQ(intl.toLocaleUpperCase("łódź"), "ŁÓDŹ");
  EXPECT_EQ(intl.toLocaleUpperCase("мир σοφία ёж"), "МИР ΣΟΦΊΑ ЁЖ");
  // Final sigma and ordinary sigma share one capital.
  EXPECT_EQ(intl.toLocaleUpperCase("ς"), "Σ");
}

TEST(FakeIntl, ComparesLikeACollator) {
  FakeIntl intl;
  // Compared by base letters, A-l comes before A-u. A plain byte comparison would put Å after
  // every ASCII letter and reverse the result.
  EXPECT_LT(intl.compare("Åland Islands", "Austria"), 0);  // accents are secondary
  EXPECT_LT(intl.compare("côte", "Cyprus"), 0);
  EXPECT_LT(intl.compare("apple", "Apple"), 0);  // then lower case first
  EXPECT_EQ(intl.compare("Japan", "Japan"), 0);
  // In ASCII order Z precedes a, so this fails if case is weighed before the letters themselves.
  EXPECT_GT(intl.compare("Zambia", "albania"), 0);  // case does not decide first
}

TEST(FakeIntl, RegionNamesInEnglish) {
  FakeIntl intl;
  EXPECT_EQ(intl.regionName("DE"), "Germany");
  EXPECT_EQ(intl.regionName("GB"), "United Kingdom");
  // The lookup is case-sensitive, and unknown codes give no value rather than echoing the code.
  EXPECT_EQ(intl.regionName("de"), std::nullopt);  // callers upper-case first
  EXPECT_EQ(intl.regionName("ZZ"), std::nullopt);
}

}  // namespace
}  // namespace lanternby
