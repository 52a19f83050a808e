/*
 * Exercises the presence readers with JSON literals, mostly by taking a valid record, changing one
 * member and reading it again. The valid records come from helpers that build a new value on each
 * call, so a change in one case cannot leak into the next. Lenient readers are checked for what
 * they keep as well as for what they drop. ASSERT guards the steps that go on to dereference or
 * index a result.
 */
#include "records_json.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

// The literal must be valid JSON, because the result is dereferenced without a check.
Json parse(const char* text) { return *parseJson(text); }

// Title and channel carry outer blanks on purpose, so that the trimming test has something to
// remove.
Json validWatching() {
  return parse(R"({"videoId":"SnUBb-FAlCY","title":"  Forest rain ","channel":" Calm ","live":false,
                   "playing":true,"position":123.5,"rate":1,"sampledAt":1718000000000})");
}

TEST(WatchingRecord, KeepsAValidRecordTrimmed) {
  auto watching = readWatching(validWatching());
  ASSERT_TRUE(watching);
  EXPECT_EQ(watching->videoId, "SnUBb-FAlCY");
  EXPECT_EQ(watching->title, "Forest rain");
  EXPECT_EQ(watching->channel, "Calm");
  EXPECT_FALSE(watching->live);
  EXPECT_TRUE(watching->playing);
  EXPECT_EQ(watching->position, 123.5);
  EXPECT_EQ(watching->sampledAt, 1718000000000);
}

// Numbers for a screen may arrive as text, with blanks around them or an exponent: "1e3" reads as
// 1000. A null channel is accepted and reads as no channel.
TEST(WatchingRecord, AcceptsNumericTextAndANullChannel) {
  Json value = validWatching();
  value["position"] = " 42.25 ";
  value["rate"] = "1.5";
  value["sampledAt"] = "1e3";
  value["channel"] = nullptr;
  auto watching = readWatching(value);
  ASSERT_TRUE(watching);
  EXPECT_EQ(watching->position, 42.25);
  EXPECT_EQ(watching->rate, 1.5);
  EXPECT_EQ(watching->sampledAt, 1000);
  EXPECT_FALSE(watching->channel);
}

// Each case breaks one rule in an otherwise valid record, so a refusal can only come from that
// rule.
TEST(WatchingRecord, RefusesEveryBrokenRule) {
  struct Case {
    const char* name;
    const char* member;
    Json value;
  };
  std::string longTitle(161, 'a');
  std::string emojiTitle;  // 80 emoji: 80 code points but 160 UTF-16 units, then one more
  // Each emoji is four UTF-8 bytes, one code point and two UTF-16 units. The 81 of them would pass
  // a limit of 160 counted in code points, and fail only when the title is measured in units (162)
  // or bytes.
  for (int i = 0; i < 81; ++i) emojiTitle += "\xF0\x9F\x8C\xB2";
  const Case cases[] = {
      {"video id of 10 characters", "videoId", "SnUBb-FAlC"},
      {"video id with a dot", "videoId", "SnUBb.FAlCY"},
      {"video id a number", "videoId", 12345678901},
      {"blank title", "title", "   "},
      {"title of 161 units", "title", longTitle},
      {"title of 162 units in emoji", "title", emojiTitle},
      {"channel of 121 units", "channel", std::string(121, 'c')},
      {"channel a number", "channel", 7},
      {"live as text", "live", "false"},
      {"playing missing", "playing", Json()},  // replaced by erase below
      {"negative position", "position", -1},
      {"position past ten years", "position", 315576001},
      {"position not numeric", "position", "soon"},
      {"position empty text", "position", ""},
      {"rate too slow", "rate", 0.2},
      {"rate too fast", "rate", 2.5},
      {"negative sample time", "sampledAt", -5},
  };
  for (const Case& c : cases) {
    Json value = validWatching();
    // A null member is not the same as an absent one, so this case removes the member instead of
    // assigning its value. It is found by its name, which must match the table entry exactly.
    if (std::string_view(c.name) == "playing missing")
      value.erase("playing");
    else
      value[c.member] = c.value;
    EXPECT_FALSE(readWatching(value)) << c.name;
  }
  // Null is allowed for the channel but leaving it out is not, so a sender without a channel has
  // to say so explicitly.
  Json withoutChannel = validWatching();
  withoutChannel.erase("channel");
  EXPECT_FALSE(readWatching(withoutChannel)) << "channel must be present";
  // Title and position sit at their upper limits and rate at its lower one. One more character or
  // one more second is refused in the table above.
  Json edge = validWatching();
  edge["title"] = std::string(160, 'a');
  edge["position"] = 315576000;
  edge["rate"] = 0.25;
  EXPECT_TRUE(readWatching(edge)) << "limits are inclusive";
}

// A window of no length is refused, and so is a time sent as text, unlike the numeric text a
// watching record accepts.
TEST(CooldownRecords, WindowNeedsUntilAfterStart) {
  EXPECT_EQ(readCooldownWindow(parse(R"({"startedAt":10,"until":20})")), (CooldownWindow{10, 20}));
  EXPECT_FALSE(readCooldownWindow(parse(R"({"startedAt":10,"until":10})")));
  EXPECT_FALSE(readCooldownWindow(parse(R"({"startedAt":"10","until":20})")));
}

// Of the five reactions the first two survive. The third has no kind, the fourth ends before it
// starts and the fifth has a number as its target. The message window runs backwards and is
// dropped, while move is kept.
TEST(CooldownRecords, SkipsBrokenEntriesAndReadsMalformedAsNone) {
  Json value = parse(R"({"move":{"startedAt":1,"until":2},"message":{"startedAt":5,"until":1},
    "reactions":[{"startedAt":1,"until":3,"kind":"hello","to":null},
                 {"startedAt":1,"until":3,"kind":"love","to":"p1"},
                 {"startedAt":1,"until":3,"to":"p1"},
                 {"startedAt":4,"until":3,"kind":"keep"},
                 {"startedAt":1,"until":3,"kind":"keep","to":5}]})");
  Cooldowns cooldowns = readCooldowns(&value);
  EXPECT_EQ(cooldowns.move, (CooldownWindow{1, 2}));
  EXPECT_FALSE(cooldowns.message);
  ASSERT_EQ(cooldowns.reactions.size(), 2u);
  EXPECT_EQ(cooldowns.reactions[0], (ReactionCooldown{1, 3, "hello", std::nullopt}));
  EXPECT_EQ(cooldowns.reactions[1], (ReactionCooldown{1, 3, "love", "p1"}));

  // Neither a value of the wrong type nor a null pointer is an error: both compare equal to a
  // default Cooldowns.
  Json malformed = parse(R"("soon")");
  EXPECT_EQ(readCooldowns(&malformed), Cooldowns{});
  EXPECT_EQ(readCooldowns(nullptr), Cooldowns{});
}

// Fills every optional member except watching, and adds an unknown one that the reader has to
// ignore.
Json validOccupant() {
  return parse(R"({"id":"a1","name":"Wren","seatId":"tl1","since":1000,
                   "activity":{"kind":"read","source":"manual","detail":"Dune"},"presence":"away",
                   "avatarUrl":"/v1/avatars/a1.jpg","zone":"Europe/Lisbon","place":"Porto","origin":"pt",
                   "you":true,"extra":"dropped"})");
}

// Resolver for these tests: it prefixes a host to paths under /v1/avatars/ and returns other
// addresses unchanged.
std::string absolute(std::string_view address) {
  return address.starts_with("/v1/avatars/") ? "https://service.test" + std::string(address) : std::string(address);
}

TEST(OccupantRecord, ReadsEveryMemberAndResolvesTheAvatar) {
  auto occupant = readOccupant(validOccupant(), absolute);
  ASSERT_TRUE(occupant);
  EXPECT_EQ(occupant->id, "a1");
  EXPECT_EQ(occupant->seatId, "tl1");
  EXPECT_EQ(occupant->activity.kind, ActivityKind::Read);
  EXPECT_EQ(occupant->activity.detail, "Dune");
  EXPECT_EQ(occupant->presence, PresenceState::Away);
  EXPECT_EQ(occupant->avatarUrl, "https://service.test/v1/avatars/a1.jpg");
  EXPECT_EQ(occupant->zone, "Europe/Lisbon");
  EXPECT_EQ(occupant->place, "Porto");
  EXPECT_EQ(occupant->origin, "pt");
  EXPECT_TRUE(occupant->you);
}

// Covers required members that are missing, empty or of the wrong kind. Each round starts from a
// new valid occupant, so only the named member can cause the refusal.
TEST(OccupantRecord, RefusesABrokenRequiredMember) {
  for (const char* member : {"id", "name", "seatId", "since", "activity"}) {
    Json missing = validOccupant();
    missing.erase(member);
    EXPECT_FALSE(readOccupant(missing, absolute)) << member << " missing";
  }
  for (const char* member : {"id", "name", "seatId"}) {
    Json empty = validOccupant();
    empty[member] = "";
    EXPECT_FALSE(readOccupant(empty, absolute)) << member << " empty";
  }
  Json badActivity = validOccupant();
  badActivity["activity"]["kind"] = "nap";
  EXPECT_FALSE(readOccupant(badActivity, absolute));
  Json badSince = validOccupant();
  // The time has to be a JSON number; the same digits as text refuse the person.
  badSince["since"] = "1000";
  EXPECT_FALSE(readOccupant(badSince, absolute));
}

// Bad optional members never cost the person their entry: an unknown presence becomes Here, "yes"
// does not count as true, and a numeric zone is dropped.
TEST(OccupantRecord, NormalisesOptionalMembers) {
  Json value = validOccupant();
  value["presence"] = "asleep";
  value["you"] = "yes";
  value["watching"] = parse(R"({"videoId":"short"})");
  value["zone"] = 12;
  auto occupant = readOccupant(value, absolute);
  ASSERT_TRUE(occupant);
  EXPECT_EQ(occupant->presence, PresenceState::Here);
  EXPECT_FALSE(occupant->you);
  EXPECT_FALSE(occupant->watching) << "an invalid screen is dropped, the person stays";
  EXPECT_FALSE(occupant->zone);

  // The other members are still bad here, so only the valid screen explains why watching is now
  // present.
  value["watching"] = validWatching();
  EXPECT_TRUE(readOccupant(value, absolute)->watching);
}

Json lobbyOf(const char* rooms) { return parse(rooms); }

// The three places share one roomId, which is allowed because only their ids must differ. They
// cover a full count of 5 of 5, a count without a limit, and an explicit full that the count of 0
// would not give.
TEST(LobbyRecord, DerivesFullWhenNotGiven) {
  auto rooms = readLobbyRooms(lobbyOf(R"([
    {"id":"reading-room","roomId":"reading-room","name":"Quiet Vale","count":5,"capacity":5,"recommended":false},
    {"id":"reading-room-2","roomId":"reading-room","name":"Quiet Vale II","count":50,"capacity":0,"recommended":true},
    {"id":"reading-room-3","roomId":"reading-room","name":"Quiet Vale III","count":0,"capacity":0,"full":true,"recommended":false}])"));
  ASSERT_TRUE(rooms);
  ASSERT_EQ(rooms->size(), 3u);
  EXPECT_TRUE((*rooms)[0].full);
  EXPECT_FALSE((*rooms)[1].full) << "capacity 0 gives no limit";
  EXPECT_TRUE((*rooms)[1].recommended);
  EXPECT_TRUE((*rooms)[2].full) << "an explicit full wins";
}

// The first text repeats an id across two entries that are valid on their own. The others break a
// single rule each, down to an entry that is no object and a value that is no list.
TEST(LobbyRecord, AnyViolationRefusesTheWholeList) {
  const char* broken[] = {
      R"([{"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true},
          {"id":"a","roomId":"r","name":"B","count":1,"capacity":18,"recommended":false}])",
      R"([{"id":"","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true}])",
      R"([{"id":"a","roomId":"r","name":"A","count":-1,"capacity":18,"recommended":true}])",
      R"([{"id":"a","roomId":"r","name":"A","count":1.5,"capacity":18,"recommended":true}])",
      R"([{"id":"a","roomId":"r","name":"A","count":1,"capacity":"18","recommended":true}])",
      R"([{"id":"a","roomId":"r","name":"A","count":1,"capacity":18}])",
      R"([{"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true,"full":"no"}])",
      R"([{"id":"a","name":"A","count":1,"capacity":18,"recommended":true}])",
      R"([7])",
      R"({"id":"a"})",
  };
  for (const char* text : broken) EXPECT_FALSE(readLobbyRooms(lobbyOf(text))) << text;
  // An empty lobby is a valid answer and must stay distinct from a refused one.
  EXPECT_TRUE(readLobbyRooms(lobbyOf("[]")));
}

// Ash and Cove are kept, in the order sent. The others lack a name, have a numeric id or are not
// objects, while Cove loses only the avatar that is not text.
TEST(DoorwayRecord, SkipsEntriesWithoutTextIdAndName) {
  Json people = parse(R"([{"id":"a","name":"Ash","avatarUrl":"/v1/avatars/a.png"},{"id":"b"},
                          {"id":3,"name":"Fen"},{"id":"c","name":"Cove","avatarUrl":7}, "x"])");
  auto doorway = readDoorway(&people, absolute);
  ASSERT_EQ(doorway.size(), 2u);
  EXPECT_EQ(doorway[0], (DoorwayPerson{"a", "Ash", "https://service.test/v1/avatars/a.png"}));
  EXPECT_EQ(doorway[1], (DoorwayPerson{"c", "Cove", std::nullopt}));
  Json notAList = parse(R"({"id":"a"})");
  EXPECT_TRUE(readDoorway(&notAList, absolute).empty());
}

TEST(WatchingRecord, WritesWhatItReads) {
  auto watching = readWatching(validWatching());
  ASSERT_TRUE(watching);
  // Compares records rather than JSON, since the first read already trimmed the title and channel
  // and the written text differs from the source.
  EXPECT_EQ(readWatching(watchingToJson(*watching)), watching);
}

}  // namespace
}  // namespace lanternby::presence
