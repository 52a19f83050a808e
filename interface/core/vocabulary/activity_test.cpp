/*
 * Pins down the activity vocabulary: table order and optional texts, the name parser, prefix
 * stripping, phrasing, and the reading of activities and presence values from JSON. Expected texts
 * are written out literally, so a changed label, verb or preposition in the table fails here. The
 * activity cases that parse are also written back to JSON, which shows what reading kept and what
 * writing leaves out.
 */
#include "activity.h"

#include <gtest/gtest.h>

#include "presence_state.h"

namespace lanternby {
namespace {

TEST(ActivityTable, ListsTheKindsInChooserOrderWithTheirTexts) {
  std::vector<std::string_view> names, labels;
  for (ActivityKind kind : kActivityKinds) {
    names.push_back(activityTable(kind).name);
    labels.push_back(activityTable(kind).label);
    // Guards the table's order: activityTable() indexes by the enum value, so two swapped rows
    // would answer with the wrong kind.
    EXPECT_EQ(activityTable(kind).kind, kind);
    EXPECT_FALSE(activityTable(kind).glyph.empty());
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"work", "study", "read", "write", "here"}));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Work", "Study", "Read", "Write", "Just here"}));

  // Only work has a preposition; "here" takes no detail.
  EXPECT_EQ(activityTable(ActivityKind::Work).detailPreposition, "on");
  EXPECT_EQ(activityTable(ActivityKind::Work).prefix, "working on");
  EXPECT_FALSE(activityTable(ActivityKind::Read).detailPreposition);
  EXPECT_FALSE(activityTable(ActivityKind::Here).ask);
  EXPECT_FALSE(activityTable(ActivityKind::Here).example);
  EXPECT_FALSE(activityTable(ActivityKind::Here).prefix);
  // The span has to cover the whole array of six paths, not just the first.
  EXPECT_EQ(activityTable(ActivityKind::Study).glyph.size(), 6u);
}

TEST(ActivityKind, NamesRoundTripAndUnknownNamesAreRefused) {
  for (ActivityKind kind : kActivityKinds) EXPECT_EQ(parseActivityKind(activityKindName(kind)), kind);
  EXPECT_FALSE(parseActivityKind("nap"));
  // Matching is by exact case: "Work" is the button label, "work" the name that travels.
  EXPECT_FALSE(parseActivityKind("Work"));
  EXPECT_FALSE(parseActivityKind(""));
}

// Cases that stay unchanged each miss one condition. "on  two spaces" has a space after "on ",
// neither a letter nor a digit; "on" has nothing after it; "workingon it" lacks the space inside
// the prefix; read and study have no preposition. "working on on my thesis" takes two passes, one
// for "working on " and one for the bare "on ".
TEST(StripActivityPrefix, RemovesRepeatedVerbsOfWorkOnly) {
  struct Case {
    ActivityKind kind;
    std::string input, expected;
  } cases[] = {
      {ActivityKind::Work, "Working on working on the report", "the report"},
      {ActivityKind::Work, "working on on my thesis", "my thesis"},
      {ActivityKind::Work, "work on the deck", "the deck"},
      {ActivityKind::Work, "on 3 slides", "3 slides"},
      {ActivityKind::Work, "On Writing", "On Writing"},  // a capital follows: a title
      {ActivityKind::Work, "on  two spaces", "on  two spaces"},
      {ActivityKind::Work, "on", "on"},
      {ActivityKind::Work, "WORKING ON Taxes", "Taxes"},  // case of the rest is kept
      // Three passes at most: the fourth prefix survives.
      {ActivityKind::Work, "working on working on working on working on x", "working on x"},
      {ActivityKind::Work, "workingon it", "workingon it"},
      {ActivityKind::Read, "reading Dune", "reading Dune"},
      {ActivityKind::Study, "studying on maths", "studying on maths"},
  };
  // The input is printed on failure, because all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(stripActivityPrefix(c.kind, c.input), c.expected) << c.input;
}

TEST(ActivityPhrase, LeadsWithTheVerbAndItsPreposition) {
  // Spaces alone trim to nothing and count as no detail.
  EXPECT_EQ(activityPhrase(ActivityKind::Work, "   "), (ActivityPhrase{"working", std::nullopt}));
  EXPECT_EQ(activityPhrase(ActivityKind::Work, "a talk"), (ActivityPhrase{"working on", "a talk"}));
  EXPECT_EQ(activityPhrase(ActivityKind::Work, " working on a talk "), (ActivityPhrase{"working on", "a talk"}));
  // Trimming cuts the last space, so the text no longer matches "working on " and stays as the
  // detail.
  EXPECT_EQ(activityPhrase(ActivityKind::Work, "working on "), (ActivityPhrase{"working on", "working on"}));
  EXPECT_EQ(activityPhrase(ActivityKind::Read, "Dune"), (ActivityPhrase{"reading", "Dune"}));
  EXPECT_EQ(activityPhrase(ActivityKind::Here), (ActivityPhrase{"just here", std::nullopt}));
}

TEST(ParseActivity, KeepsWhatTheKindAllowsAndRefusesTheRest) {
  // The parsed JSON is dereferenced at once, so the texts passed in must be valid JSON; a refusal
  // then comes from parseActivity().
  auto parse = [](const char* json) { return parseActivity(*parseJson(json)); };

  // Focus and done only for work and study; other fields dropped.
  std::optional<Activity> read =
      parse(R"({"kind":"read","source":"manual","detail":"Dune","focus":"ch 3","done":true,"extra":1})");
  // An assert, because the lines below dereference the optional and must not run when it is empty.
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (Activity{ActivityKind::Read, ActivitySource::Manual, "Dune", "", false}));
  // Keys come out in alphabetical order, and an empty focus and a false done are not written.
  EXPECT_EQ(writeJson(activityToJson(*read)), R"({"detail":"Dune","kind":"read","source":"manual"})");

  std::optional<Activity> work =
      parse(R"({"kind":"work","source":"auto","detail":" the  deck https://x.y ","focus":"slides","done":true})");
  ASSERT_TRUE(work);
  // Reading also tidies the detail: the link is dropped, the ends are trimmed and the double space
  // becomes one.
  EXPECT_EQ(*work, (Activity{ActivityKind::Work, ActivitySource::Auto, "the deck", "slides", true}));
  EXPECT_EQ(writeJson(activityToJson(*work)),
            R"({"detail":"the deck","done":true,"focus":"slides","kind":"work","source":"auto"})");

  // done survives only when exactly true; a detail that is not text reads as empty.
  std::optional<Activity> study = parse(R"({"kind":"study","source":"manual","detail":7,"done":"true"})");
  ASSERT_TRUE(study);
  EXPECT_EQ(*study, (Activity{ActivityKind::Study, ActivitySource::Manual, "", "", false}));
  // With detail and focus empty and done false, just the two required fields remain.
  EXPECT_EQ(writeJson(activityToJson(*study)), R"({"kind":"study","source":"manual"})");

  // In turn: unknown kind, unknown source, missing source, missing kind, an array, a bare text,
  // null, and a kind in the wrong case.
  for (const char* refused : {R"({"kind":"nap","source":"manual"})", R"({"kind":"work","source":"server"})",
                              R"({"kind":"work"})", R"({"source":"manual"})", R"(["work","manual"])", R"("work")",
                              "null", R"({"kind":"WORK","source":"manual"})"}) {
    EXPECT_FALSE(parse(refused)) << refused;
  }
}

TEST(NormalisePresence, OnlyExactPauseAndAwayAreKept) {
  EXPECT_EQ(normalisePresence(Json("pause")), PresenceState::Pause);
  EXPECT_EQ(normalisePresence(Json("away")), PresenceState::Away);
  // Anything else falls back to Here instead of failing: wrong case, a leading space, null, a
  // number and an object.
  for (const Json& other : {Json("AWAY"), Json("here"), Json(" away"), Json(), Json(3), Json::object()})
    EXPECT_EQ(normalisePresence(other), PresenceState::Here) << other.dump();
  EXPECT_EQ(presenceStateName(PresenceState::Away), "away");
}

}  // namespace
}  // namespace lanternby
