// The shared readers and writers must behave the same over the interface's sorted JSON and the
// service's ordered JSON: what one side writes, the other reads back as the same record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/account.h"
#include "common/activity.h"
#include "common/presence_state.h"
#include "common/watching.h"

namespace lanternby {
namespace {

using presence::Watching;

// Holds no state; it only lets each typed test run once per JSON type, seen in the body as
// TypeParam.
template <class J>
class SharedRecords : public ::testing::Test {};
using JsonTypes = ::testing::Types<nlohmann::json, nlohmann::ordered_json>;
TYPED_TEST_SUITE(SharedRecords, JsonTypes);

// The padded texts and the position given as a string make this one record exercise trimming and
// number conversion as well as plain reading.
constexpr const char* kWatching = R"({"videoId":"SnUBb-FAlCY","title":" Forest rain ","channel":" Calm ",
  "live":false,"playing":true,"position":"12.5","rate":1,"sampledAt":1718000000000})";

TYPED_TEST(SharedRecords, WatchingSurvivesAWriteAndARead) {
  using J = TypeParam;
  auto watching = presence::readWatching(J::parse(kWatching));
  ASSERT_TRUE(watching);
  EXPECT_EQ(watching->title, "Forest rain");
  EXPECT_EQ(watching->position, 12.5);
  // Compares against the cleaned record, not the sample text, so a second pass must change
  // nothing.
  EXPECT_EQ(presence::readWatching(presence::watchingJson<J>(*watching)), watching);
  // The other JSON type reads what this one wrote.
  auto other = presence::watchingJson<nlohmann::ordered_json>(*watching).dump();
  // Goes through dumped text, as two programs would exchange it; in the nlohmann::json run this
  // crosses from one type to the other.
  EXPECT_EQ(presence::readWatching(J::parse(other)), watching);
}

// Surrounding spaces, an exponent and a leading dot are accepted. A position that is not a number
// refuses the whole record instead of falling back to a default.
TYPED_TEST(SharedRecords, NumericTextFollowsAScriptsNumberGrammar) {
  using J = TypeParam;
  struct Case {
    const char* position;
    bool valid;
  };
  const Case cases[] = {{" 42.25 ", true}, {"1e3", true},  {".5", true}, {"0x10", false},
                        {"inf", false},    {"nan", false}, {"", false},  {"12s", false}};
  for (const Case& c : cases) {
    // Parsed afresh for each case, so the position is the only thing that differs from the valid
    // sample.
    J record = J::parse(kWatching);
    record["position"] = c.position;
    EXPECT_EQ(presence::readWatching(record).has_value(), c.valid) << c.position;
  }
}

TYPED_TEST(SharedRecords, ActivityIsCleanedAndWrittenTheSameWay) {
  using J = TypeParam;
  // The input carries an unknown member "x", runs of spaces and a web address inside the detail;
  // none of them may survive into the record or its written form.
  auto work = parseActivity(
      J::parse(R"({"kind":"work","source":"auto","detail":" the   report www.x.y ","focus":"Q3","done":true,"x":1})"));
  ASSERT_TRUE(work);
  EXPECT_EQ(work->source, ActivitySource::Auto);
  EXPECT_EQ(work->detail, "the report");
  EXPECT_EQ(activityJson<J>(*work), J::parse(R"({"kind":"work","source":"auto","detail":"the report",
                                                 "focus":"Q3","done":true})"));
  // Focus and done belong to work and study only, even when a record in memory carries them.
  Activity read{ActivityKind::Read, ActivitySource::Manual, "Dune", "stray", true};
  EXPECT_EQ(activityJson<J>(read), J::parse(R"({"kind":"read","source":"manual","detail":"Dune"})"));
  // The source is matched by exact case, and a bad one refuses the activity instead of being
  // replaced.
  EXPECT_FALSE(parseActivity(J::parse(R"({"kind":"work","source":"Manual"})")));
}

TYPED_TEST(SharedRecords, PresenceStateIsReadExactly) {
  using J = TypeParam;
  EXPECT_EQ(readPresenceState(J("pause")), PresenceState::Pause);
  EXPECT_EQ(readPresenceState(J("away")), PresenceState::Away);
  EXPECT_FALSE(readPresenceState(J("Away")));
  // A value that is not a string is turned away before any name is compared.
  EXPECT_FALSE(readPresenceState(J(1)));
  // The list is written by hand, so a state added to the enum has to be added here to be covered.
  for (PresenceState state : {PresenceState::Here, PresenceState::Pause, PresenceState::Away})
    EXPECT_EQ(parsePresenceState(presenceStateName(state)), state);
}

TYPED_TEST(SharedRecords, AccountSurvivesAWriteAndARead) {
  using J = TypeParam;
  // Mixes the ways a member can lack a value: "banUntil" is null, "displayName" is absent, and
  // "moderate" is null inside the permissions.
  auto account = readWireAccount(J::parse(R"({"id":"a1","status":"active","city":"Porto","banUntil":null,
      "permissions":{"ban":true,"moderate":null},"joinedAt":"2026"})"));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->city, "Porto");
  EXPECT_FALSE(account->banUntil);
  // A null permission reads as unset, which is kept apart from false.
  EXPECT_EQ(account->permissions, (AccountPermissions{true, std::nullopt}));
  J written = wireAccountJson<J>(*account);
  EXPECT_FALSE(written.contains("joinedAt")) << "unknown members are not part of the wire form";
  EXPECT_TRUE(written["displayName"].is_null()) << "absent members are written as null";
  // The written form has null where the input had no member, so equality here shows that both read
  // the same.
  EXPECT_EQ(readWireAccount(written), account);
  // Each record has one defect: an empty id, a number where text belongs, an array where an object
  // belongs. A mistyped optional member refuses the account too.
  for (const char* broken : {R"({"id":"","status":"active"})", R"({"id":"a1","status":"active","country":1})",
                             R"({"id":"a1","status":"active","permissions":[]})"})
    EXPECT_FALSE(readWireAccount(J::parse(broken))) << broken;
}

// Compares dumped text because member order is the point; nlohmann::json would sort the keys, so
// only the ordered type is used.
TEST(SharedRecords, OrderedWritersKeepTheWireOrder) {
  // The whole numbers given for position, rate and sampledAt must come out as 1.0 and 2.0, which
  // fixes the number format too.
  Watching watching{"SnUBb-FAlCY", "Rain", std::nullopt, false, true, 1, 1, 2};
  EXPECT_EQ(presence::watchingJson<nlohmann::ordered_json>(watching).dump(),
            R"({"videoId":"SnUBb-FAlCY","title":"Rain","channel":null,"live":false,"playing":true,)"
            R"("position":1.0,"rate":1.0,"sampledAt":2.0})");
}

}  // namespace
}  // namespace lanternby
