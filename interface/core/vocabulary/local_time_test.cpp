/*
 * Checks the zone fallback and the compact time text at one fixed instant. FakeIntl covers zones
 * and locales, FakeLoop supplies the clock for the overload that uses the current time, and
 * ScriptedIntl returns exactly the parts a test gives it, for layouts that are easier to write out
 * by hand.
 */
#include "local_time.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_intl.h"
#include "interface/platform/fake/fake_loop.h"

namespace lanternby {
namespace {

// 2026-03-04 14:05 UTC.
constexpr double kInstant = 1772633100000.0;

TEST(LocalTimeZone, IsThePlatformsZoneOrUtc) {
  FakeIntl intl;
  intl.setTimeZone("America/Toronto");
  EXPECT_EQ(localTimeZone(intl), "America/Toronto");
  intl.setTimeZone(std::nullopt);
  EXPECT_EQ(localTimeZone(intl), "UTC");
  // An empty zone name is a present value, unlike nullopt above, yet it must fall back in the same
  // way.
  intl.setTimeZone("");
  EXPECT_EQ(localTimeZone(intl), "UTC");
}

TEST(FormatLocalTime, JoinsThePartsCompactly) {
  FakeIntl intl;
  intl.setLocale("en-US");
  // Tokyo is nine hours ahead of UTC, so 14:05 becomes 23:05, written 11:05pm.
  EXPECT_EQ(formatLocalTime(intl, "Asia/Tokyo", kInstant), "11:05pm");
  EXPECT_EQ(formatLocalTime(intl, "UTC", kInstant), "2:05pm");
  intl.setLocale("en-GB");
  // Berlin is one hour ahead in early March, before summer time starts. This locale uses a 24-hour
  // clock, so no day period is added.
  EXPECT_EQ(formatLocalTime(intl, "Europe/Berlin", kInstant), "15:05");
}

TEST(FormatLocalTime, AnUnknownZoneGivesNothing) {
  FakeIntl intl;
  EXPECT_FALSE(formatLocalTime(intl, "Mars/Olympus_Mons", kInstant));
  EXPECT_FALSE(formatLocalTime(intl, "", kInstant));
}

TEST(FormatLocalTime, DefaultsToNow) {
  FakeIntl intl;
  intl.setLocale("en-GB");
  FakeLoop loop;
  loop.setWallClock(kInstant);
  EXPECT_EQ(formatLocalTime(intl, loop.clock(), "UTC"), "14:05");
}

// Day periods as other locales write them, and whitespace-only literals.
class ScriptedIntl final : public Intl {
 public:
  // Returned as they stand whatever zone or instant is asked for, so the results below depend only
  // on this list.
  std::vector<TimePart> parts;
  std::optional<std::vector<TimePart>> hourMinuteParts(std::string_view, double) override { return parts; }
  std::optional<std::string> resolvedTimeZone() override { return "UTC"; }
  std::optional<std::string> regionName(std::string_view) override { return std::nullopt; }
  int compare(std::string_view a, std::string_view b) override { return a.compare(b); }
  std::string formatDate(double, DateStyle) override { return {}; }
  std::optional<double> parseDate(std::string_view) override { return std::nullopt; }
  std::string toLocaleUpperCase(std::string_view text) override { return std::string(text); }
};

TEST(FormatLocalTime, LowerCasesTheDayPeriodAndDropsItsSpacesAndDots) {
  ScriptedIntl intl;
  // The escape is a narrow no-break space, which is not ASCII but must still count as white space
  // and be dropped.
  intl.parts = {{"hour", "3"}, {"literal", ":"}, {"minute", "05"}, {"literal", "\u202f"}, {"dayPeriod", "P.M."}};
  EXPECT_EQ(formatLocalTime(intl, "UTC", kInstant), "3:05pm");
  // The day period may come first, and the space inside it goes too. The literal " h " contains a
  // letter, so it keeps both its spaces.
  intl.parts = {{"dayPeriod", "a. m."}, {"literal", " "}, {"hour", "9"}, {"literal", " h "}, {"minute", "05"}};
  EXPECT_EQ(formatLocalTime(intl, "UTC", kInstant), "am9 h 05");
  intl.parts = {{"literal", "  "}};
  EXPECT_FALSE(formatLocalTime(intl, "UTC", kInstant));  // empty after joining
}

}  // namespace
}  // namespace lanternby
