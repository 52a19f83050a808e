/*
 * Pins down what the activity and watching readers accept and how they tidy it. Tables of cases
 * feed one value at a time to a reader and print it on failure, so a broken row can be told from
 * its neighbours. Tidied activities are compared as dumped text, which also fixes the order of
 * their members.
 */
#include "service/presence/records.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

// Names match by exact case, and JSON that is not an object is refused without throwing.
TEST(ParseActivity, AcceptsOnlyKnownKindsAndSources) {
  struct Case {
    const char* json;
    bool valid;
  };
  const Case cases[] = {
      {R"({"kind":"work","source":"manual"})", true},
      {R"({"kind":"here","source":"auto"})", true},
      {R"({"kind":"nap","source":"manual"})", false},
      {R"({"kind":"work","source":"server"})", false},
      {R"({"kind":"Work","source":"manual"})", false},
      {R"({"source":"manual"})", false},
      {R"({"kind":1,"source":"manual"})", false},
      {R"("work")", false},
      {R"(null)", false},
  };
  for (auto& c : cases) EXPECT_EQ(parseActivity(Json::parse(c.json)).has_value(), c.valid) << c.json;
}

// Cleaning drops links, trims the ends and collapses runs of spaces, while unknown members such as
// "extra" disappear.
TEST(ParseActivity, CleansDetailsAndKeepsFocusOnlyForWorkAndStudy) {
  auto work = parseActivity(Json::parse(
      R"({"kind":"work","source":"manual","detail":"  the   report http://x.y ","focus":"Q3","done":true,"extra":1})"));
  ASSERT_TRUE(work);
  EXPECT_EQ(toJson(*work).dump(),
            R"({"kind":"work","source":"manual","detail":"the report","focus":"Q3","done":true})");

  auto read =
      parseActivity(Json::parse(R"({"kind":"read","source":"manual","detail":"Dune","focus":"x","done":true})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(toJson(*read).dump(), R"({"kind":"read","source":"manual","detail":"Dune"})");

  // done must be exactly true; an empty detail is absent.
  auto study = parseActivity(Json::parse(R"({"kind":"study","source":"manual","detail":"   ","done":"yes"})"));
  ASSERT_TRUE(study);
  EXPECT_EQ(toJson(*study).dump(), R"({"kind":"study","source":"manual"})");
}

// A valid record for the tests to vary. Its null channel is accepted, and the spaces around the
// title are there to be trimmed.
Json watching() {
  return Json::parse(R"({"videoId":"SnUBb-FAlCY","title":" Forest rain ","channel":null,"live":false,
                         "playing":true,"position":123.4,"rate":1,"sampledAt":1718000000000})");
}

TEST(ParseWatching, AppliesEveryRule) {
  ASSERT_TRUE(readWatching(watching()));
  EXPECT_EQ(readWatching(watching())->title, "Forest rain");

  struct Case {
    const char* member;
    Json value;
    bool valid;
  };
  // Limits are tried on both sides, so an off-by-one shows: 160 title characters pass and 161
  // fail.
  const Case cases[] = {
      {"videoId", "SnUBb-FAlC", false},  // ten characters
      {"videoId", "SnUBb-FAlC!", false},
      {"title", "   ", false},
      {"title", std::string(160, 't'), true},
      {"title", std::string(161, 't'), false},
      {"channel", "  Rain  ", true},
      {"channel", std::string(121, 'c'), false},
      {"channel", 5, false},
      {"live", "false", false},
      {"position", -1, false},
      {"position", 315'576'000, true},
      {"position", 315'576'001, false},
      {"position", "12.5", true},  // numeric text is converted
      {"position", "12s", false},
      {"rate", 0.2, false},
      {"rate", 2, true},
      {"sampledAt", -1, false},
  };
  // Each case starts from a fresh valid record and replaces one member, so a refusal can only come
  // from that member.
  for (auto& c : cases) {
    Json record = watching();
    record[c.member] = c.value;
    EXPECT_EQ(readWatching(record).has_value(), c.valid) << c.member << " = " << c.value.dump();
  }
  Json noChannel = watching();
  noChannel.erase("channel");
  EXPECT_FALSE(readWatching(noChannel)) << "channel must be present";
}

TEST(ParseWatching, CountsTitleInUtf16Units) {
  Json record = watching();
  std::string title;
  // Counting code points would give 81, well under the limit of 160, and wrongly accept the title.
  for (int i = 0; i < 81; ++i) title += "\xF0\x9F\x8C\xA7";  // two units each: 162
  record["title"] = title;
  EXPECT_FALSE(readWatching(record));
}

}  // namespace
}  // namespace lanternby::presence
