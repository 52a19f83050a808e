/*
 * Checks the profile reader, the link handle helpers, the avatar crop and the local date helper.
 * The profile tests start from one valid record and change it, so a refusal can be traced to the
 * change. Most other tests run a table of cases with the expected result beside each input. Fake
 * locale and clock objects keep the date results independent of the machine running the tests.
 */
#include "public_profile.h"

#include <gtest/gtest.h>

#include "interface/people/avatar_photo.h"
#include "interface/people/link_handles.h"
#include "interface/people/local_dates.h"
#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using testing::kWrenId;

Json link(std::string provider, std::string label, std::string url) {
  return Json{{"provider", provider}, {"label", label}, {"url", url}};
}

// This record must stay valid in every field, or the refusal cases would pass for the wrong
// reason. Its days are out of order and its avatar path is relative, so the first test can see
// both being changed.
Json profileJson() {
  return Json{{"id", kWrenId},
              {"name", "Wren"},
              {"avatarUrl", "/v1/avatars/wren.jpg"},
              {"city", "Lyon"},
              {"country", "fr"},
              {"joinedAt", "2026-03-04T10:00:00Z"},
              {"links", Json::array({link("github", "wren", "https://github.com/wren")})},
              {"history",
               {{"visible", true},
                {"recordedSince", "2026-01-01"},
                {"totalDays", 10},
                {"days", Json::array({"2026-12-18", "2026-12-01", "2026-12-17"})},
                {"sharedDays", 2},
                {"sharingNow", false}}}};
}

std::optional<PublicProfile> read(const Json& value) {
  // The fake lives on the stack and is captured by reference below, which works because the reader
  // finishes with its callbacks before it returns.
  FakeIntl intl;
  return readPublicProfile(
      value, [](std::string_view path) { return "https://api.test" + std::string(path); },
      [&](std::string_view text) { return intl.parseDate(text); });
}

TEST(PublicProfile, ReadsAValidProfileWithItsAvatarMadeAbsoluteAndItsDaysSorted) {
  auto profile = read(profileJson());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->avatarUrl, "https://api.test/v1/avatars/wren.jpg");
  // The input order was 18, 1, 17 December.
  EXPECT_EQ(profile->history.days, (std::vector<std::string>{"2026-12-01", "2026-12-17", "2026-12-18"}));
  EXPECT_EQ(profile->history.sharedDays, 2);
  ASSERT_EQ(profile->links.size(), 1u);
  EXPECT_EQ(profile->links[0].provider, "github");
}

TEST(PublicProfile, RefusesTheWholeRecordWhenOneFieldBreaksItsRule) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
  };
  // Each change breaks one rule and leaves the rest of the record valid. A new rule in the reader
  // needs a row here.
  const Case cases[] = {
      {"five links",
       [](Json& p) {
         p["links"] = Json::array();
         // The five addresses differ and are each in https form, leaving the number of links as
         // the reason for refusal.
         for (int i = 0; i < 5; ++i)
           p["links"].push_back(link("website", "a.test", "https://a" + std::to_string(i) + ".test/"));
       }},
      {"a link that is not https", [](Json& p) { p["links"][0] = link("website", "a.test", "http://a.test/"); }},
      {"a link not in its normalised form",
       [](Json& p) { p["links"][0] = link("github", "wren", "https://www.github.com/wren"); }},
      {"an unknown provider", [](Json& p) { p["links"][0]["provider"] = "myspace"; }},
      {"a blank name", [](Json& p) { p["name"] = "   "; }},
      {"a name of 81 characters", [](Json& p) { p["name"] = std::string(81, 'a'); }},
      {"an id that is not a UUID", [](Json& p) { p["id"] = "wren"; }},
      {"a join date that does not parse", [](Json& p) { p["joinedAt"] = "someday"; }},
      {"a country of three letters", [](Json& p) { p["country"] = "fra"; }},
      {"a day given twice", [](Json& p) { p["history"]["days"].push_back("2026-12-01"); }},
      {"a day that does not exist", [](Json& p) { p["history"]["days"][0] = "2026-02-30"; }},
      {"negative total days", [](Json& p) { p["history"]["totalDays"] = -1; }},
      {"fractional shared days", [](Json& p) { p["history"]["sharedDays"] = 1.5; }},
      {"a visible history without sharingNow", [](Json& p) { p["history"].erase("sharingNow"); }},
      {"92 days",
       [](Json& p) {
         p["history"]["days"] = Json::array();
         for (int d = 1; d <= 92; ++d) {
           // Ten characters of date and the closing null.
           char day[11];
           // Counts in months of 28 days, so each date exists and none repeats: 28 gives
           // 2026-01-28, 29 gives 2026-02-01 and 92 gives 2026-04-08. Only the length of the list,
           // one over kHistoryDaysMax, is wrong.
           std::snprintf(day, sizeof day, "2026-%02d-%02d", (d - 1) / 28 + 1, (d - 1) % 28 + 1);
           p["history"]["days"].push_back(day);
         }
       }},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so one change cannot leak into the next.
    Json value = profileJson();
    c.change(value);
    EXPECT_FALSE(read(value)) << c.what;
  }
}

TEST(PublicProfile, AHiddenHistoryKeepsNothingElse) {
  Json value = profileJson();
  // Replaces the whole history with two fields. totalDays, days and sharingNow are required of a
  // visible history, yet their absence must not refuse this one.
  value["history"] = {{"visible", false}, {"recordedSince", "2026-01-01"}};
  auto profile = read(value);
  ASSERT_TRUE(profile);
  EXPECT_FALSE(profile->history.visible);
  EXPECT_TRUE(profile->history.days.empty());
}

TEST(LinkHandles, BuildLinksFromHandlesOfTheirOwnServiceOnly) {
  struct Case {
    const char* provider;
    const char* typed;
    std::optional<std::string> url;  // nothing: refused
    std::string label;
  };
  // "sixteen_chars_xx" is one character longer than X allows. A full address is accepted as typed
  // input only when it belongs to the chosen service, and blank text is refused.
  const Case cases[] = {
      {"x", "@wren_reads", "https://x.com/wren_reads", "@wren_reads"},
      {"x", "sixteen_chars_xx", std::nullopt, ""},
      {"reddit", "u/Wren-Reads", "https://www.reddit.com/user/Wren-Reads", "u/Wren-Reads"},
      {"github", "https://github.com/wren", "https://github.com/wren", "wren"},
      {"github", "https://x.com/wren", std::nullopt, ""},  // a full link of another service
      {"github", "wren/repo", std::nullopt, ""},
      {"bluesky", "wren.bsky.social", "https://bsky.app/profile/wren.bsky.social", "@wren.bsky.social"},
      {"instagram", "wren.reads", "https://www.instagram.com/wren.reads", "@wren.reads"},
      {"github", "   ", std::nullopt, ""},
      {"website", "wren", std::nullopt, ""},  // not a handle service
  };
  for (const Case& c : cases) {
    auto made = linkFromHandle(c.provider, c.typed);
    // Must be an ASSERT: the lines below dereference both optionals, and an EXPECT would let the
    // test run on into an empty one.
    ASSERT_EQ(made.has_value(), c.url.has_value()) << c.provider << " " << c.typed;
    // Reached for refusals that were expected, where there is no url or label to compare.
    if (!made) continue;
    EXPECT_EQ(made->url, *c.url) << c.typed;
    EXPECT_EQ(made->label, c.label) << c.typed;
  }
  // The way back from a link to its handle: the "u/" of the label is dropped, and a website link
  // has no handle, so it gives empty text.
  EXPECT_EQ(handleOfLink({"reddit", "u/wren", "https://www.reddit.com/user/wren"}), "wren");
  EXPECT_EQ(handleOfLink({"website", "a.test", "https://a.test/"}), "");
  EXPECT_EQ(providerName("youtube"), "YouTube");
}

TEST(AvatarCrop, TakesTheLargestCentredSquare) {
  // The spare width is split evenly: (4000 - 3000) / 2 = 500.
  SquareCrop wide = centredSquare(4000, 3000);
  EXPECT_EQ(wide.x, 500);
  EXPECT_EQ(wide.y, 0);
  EXPECT_EQ(wide.side, 3000);
  SquareCrop tall = centredSquare(300, 501);
  EXPECT_EQ(tall.x, 0);
  // (501 - 300) / 2: the half pixel is kept, not rounded.
  EXPECT_EQ(tall.y, 100.5);
  EXPECT_EQ(tall.side, 300);
}

}  // namespace
}  // namespace lanternby

namespace lanternby {
namespace {

// Reads from JSON text instead of a built value, covering a null avatar and a null country, which
// must be accepted as absent.
TEST(PublicProfile, ReadsTheServicesOwnAnswer) {
  auto value = parseJson(
      R"({"id":"fdf434c7-88d2-4ec0-8555-305e3e849e1e","name":"Ada Quill","avatarUrl":null,"city":"Lyon","country":null,"joinedAt":"2026-12-19T00:54:33.621Z","links":[{"provider":"website","url":"https://ada.example/notes","label":"ada.example"}],"history":{"visible":true,"recordedSince":"2026-12-19","totalDays":1,"days":["2026-12-19"],"sharedDays":1,"sharingNow":true}})");
  ASSERT_TRUE(value);
  auto profile = read(*value);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->links.at(0).url, "https://ada.example/notes");
}

}  // namespace
}  // namespace lanternby

namespace lanternby {
namespace {

TEST(LocalDates, TodayAndEarlierDaysFollowTheDevicesZone) {
  FakeIntl intl;
  FakeLoop loop;
  struct Case {
    const char* zone;
    double now;
    const char* today;
    const char* yesterday;
  };
  // The same instant appears under UTC and Tokyo with different dates. The Toronto rows are 60,000
  // ms apart and the date turns between them, so a fixed UTC date would fail.
  const Case cases[] = {
      {"UTC", 1797606000000, "2026-12-18", "2026-12-17"},              // 15:00 UTC
      {"Asia/Tokyo", 1797606000000, "2026-12-19", "2026-12-18"},       // 00:00 the next day in Tokyo
      {"America/Toronto", 1797569940000, "2026-12-17", "2026-12-16"},  // 04:59 UTC, a minute before midnight there
      {"America/Toronto", 1797570000000, "2026-12-18", "2026-12-17"},  // midnight in Toronto
      {"UTC", 951782400000, "2000-02-29", "2000-02-28"},               // a leap day
  };
  for (const Case& c : cases) {
    // Both fakes are shared by all rows, so zone and time are set again for each one.
    intl.setTimeZone(c.zone);
    loop.setWallClock(c.now);
    EXPECT_EQ(localDate(intl, loop), c.today) << c.zone;
    // The last argument is the number of days to go back.
    EXPECT_EQ(localDate(intl, loop, 1), c.yesterday) << c.zone;
  }
}

}  // namespace
}  // namespace lanternby
