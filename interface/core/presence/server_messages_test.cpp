/*
 * Feeds JSON text to readServerFrame and checks the kind, type and typed message that come back.
 * The read helper supplies a fixed avatar resolver, and as unpacks the message of a frame expected
 * to be Valid. Many of the cases pin down the line between Invalid and Ignored, and which fields
 * fall back to a default instead of failing the frame.
 */
#include "server_messages.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

using namespace incoming;

// The avatar resolver used by these tests: it puts a host before service paths and leaves other
// addresses alone, so both outcomes can be seen.
std::string absolute(std::string_view address) {
  return address.starts_with("/v1/avatars/") ? "https://service.test" + std::string(address) : std::string(address);
}

ServerFrame read(std::string_view text) { return readServerFrame(text, absolute); }

// Returns the message as T, which must be default-constructible. If the frame is Valid but holds
// another type, std::get throws and the test fails.
template <class T>
T as(const ServerFrame& frame) {
  EXPECT_EQ(frame.kind, FrameKind::Valid) << frame.type;
  // EXPECT_EQ records the failure but does not stop, so this return keeps the next line from
  // reading an empty optional.
  if (frame.kind != FrameKind::Valid) return T{};
  return std::get<T>(*frame.message);
}

// A complete occupant that the reader accepts; the tests build good frames from it.
constexpr char kOccupant[] =
    R"({"id":"a1","name":"Wren","seatId":"tl1","since":1,"activity":{"kind":"here","source":"manual"}})";

// Builds a "welcome" frame. The occupants text goes inside the array, and rest replaces all the
// other fields at once, so a case that passes rest must repeat "you" and "serverTime" if it wants
// them.
std::string welcome(std::string occupants, std::string rest = R"("you":"a1","serverTime":5000)") {
  return R"({"t":"welcome","occupants":[)" + occupants + "]," + rest + "}";
}

TEST(ServerFrames, IgnoresWhatIsNotAKnownMessage) {
  // Covers text that is not JSON, an array, a missing "t", a numeric "t", an unknown type and
  // empty input.
  for (const char* text : {"not json", "[1,2]", R"({"type":"welcome"})", R"({"t":7})", R"({"t":"party"})", ""})
    EXPECT_EQ(read(text).kind, FrameKind::Ignored) << text;
}

TEST(ServerFrames, WelcomeIsRefusedWholeForOneBrokenOccupant) {
  // The second occupant has no seatId. A good one stands before it, so the test shows that
  // occupants already read are discarded too.
  std::string lacking = R"({"id":"b2","name":"Ash","since":1,"activity":{"kind":"here","source":"manual"}})";
  ServerFrame frame = read(welcome(std::string(kOccupant) + "," + lacking));
  EXPECT_EQ(frame.kind, FrameKind::Invalid);
  EXPECT_EQ(frame.type, "welcome");
  EXPECT_FALSE(frame.message);
}

TEST(ServerFrames, WelcomeRules) {
  struct Case {
    std::string text;
    FrameKind kind;
  };
  // The "welcome" cases vary one field at a time around a valid frame, so each kind can be put
  // down to that field. The cooldowns case is Valid although its value is a number, and
  // "room-state" passes with neither "you" nor occupants in its array.
  const Case cases[] = {
      {welcome(kOccupant), FrameKind::Valid},
      {welcome(kOccupant, R"("serverTime":5000)"), FrameKind::Invalid},               // no you
      {welcome(kOccupant, R"("you":"","serverTime":5000)"), FrameKind::Invalid},      // empty you
      {welcome(kOccupant, R"("you":"a1","serverTime":"5000")"), FrameKind::Invalid},  // serverTime text
      {welcome(kOccupant, R"("you":"a1")"), FrameKind::Invalid},                      // no serverTime
      {welcome(kOccupant, R"("you":"a1","serverTime":1,"hiddenSeats":"tl2")"), FrameKind::Invalid},
      {welcome(kOccupant, R"("you":"a1","serverTime":1,"hiddenSeats":["tl2",3])"), FrameKind::Invalid},
      {welcome(kOccupant, R"("you":"a1","serverTime":1,"hiddenSeats":["tl2"],"cooldowns":7)"), FrameKind::Valid},
      {R"({"t":"welcome","you":"a1","serverTime":1})", FrameKind::Invalid},       // no occupants
      {R"({"t":"room-state","occupants":[],"serverTime":1})", FrameKind::Valid},  // you optional here
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text).kind, c.kind) << c.text;

  // Checks the values themselves, since the table above looks only at the kind.
  const auto snapshot = as<Snapshot>(read(welcome(kOccupant, R"("you":"a1","serverTime":5000,"hiddenSeats":["tl2"],
      "cooldowns":{"move":{"startedAt":1,"until":9}})")));
  EXPECT_FALSE(snapshot.roomState);
  EXPECT_EQ(snapshot.you, "a1");
  EXPECT_EQ(snapshot.serverTime, 5000);
  EXPECT_EQ(snapshot.hiddenSeats, std::vector<std::string>{"tl2"});
  ASSERT_EQ(snapshot.occupants.size(), 1u);
  EXPECT_EQ(snapshot.cooldowns.move, (CooldownWindow{1, 9}));
}

TEST(ServerFrames, DeltasThatAreIgnoredRatherThanRefused) {
  // In order: an empty id, an unknown activity kind, an unknown state, a known state in the wrong
  // case, a watching object that readWatching refuses, and no "watching" key at all.
  const char* ignored[] = {
      R"({"t":"activity","id":"","activity":{"kind":"read","source":"manual"}})",
      R"({"t":"activity","id":"a1","activity":{"kind":"nap","source":"manual"}})",
      R"({"t":"presence","id":"a1","state":"asleep"})",
      R"({"t":"presence","id":"a1","state":"AWAY"})",
      R"({"t":"watching","id":"a1","watching":{"videoId":"SnUBb-FAlC","title":"t","channel":null,"live":false,"playing":true,"position":1,"rate":1,"sampledAt":1}})",
      R"({"t":"watching","id":"a1"})",
  };
  for (const char* text : ignored) EXPECT_EQ(read(text).kind, FrameKind::Ignored) << text;

  EXPECT_EQ(as<PresenceChanged>(read(R"({"t":"presence","id":"a1","state":"pause"})")).state, PresenceState::Pause);
  // The counterpart of the last ignored case: an explicit null is a Valid change, a missing key is
  // not.
  const auto closed = as<WatchingChanged>(read(R"({"t":"watching","id":"a1","watching":null})"));
  EXPECT_EQ(closed.id, "a1");
  EXPECT_FALSE(closed.watching) << "null closes that person's screen";
}

TEST(ServerFrames, OccupantDeltasNeedAValidOccupant) {
  for (const char* type : {"sat", "updated", "you-sat"}) {
    std::string good = std::string(R"({"t":")") + type + R"(","occupant":)" + kOccupant + "}";
    // This occupant has only an id, which makes the frame Invalid and not Ignored.
    std::string bad = std::string(R"({"t":")") + type + R"(","occupant":{"id":"a1"}})";
    EXPECT_EQ(read(good).kind, FrameKind::Valid) << type;
    EXPECT_EQ(read(bad).kind, FrameKind::Invalid) << type;
    EXPECT_TRUE(isRoomEventType(type));
  }
}

// Absent numbers become 0, except cooldownStartedAt, which stays empty so the receiver can tell
// that it was not sent.
TEST(ServerFrames, MissingNumbersReadAsZero) {
  const auto moved = as<YouMoved>(read(R"({"t":"you-moved","seatId":"w2"})"));
  EXPECT_FALSE(moved.cooldownStartedAt) << "the receiver fills in its own time";
  EXPECT_EQ(moved.nextMoveAt, 0);
  EXPECT_EQ(as<MoveThrottled>(read(R"({"t":"move-throttled"})")).until, 0);
  const auto react = as<ReactThrottled>(read(R"({"t":"react-throttled","kind":"love","to":"p1"})"));
  EXPECT_EQ(react.to, "p1");
  EXPECT_EQ(react.startedAt, 0);
  EXPECT_EQ(react.until, 0);
  // Here "until" is present but is text; it is not converted to 9 and reads as 0.
  const auto message = as<RoomMessageThrottled>(read(R"({"t":"room-message-throttled","until":"9"})"));
  EXPECT_EQ(message.until, 0);
}

TEST(ServerFrames, DefaultsAndRenamedReasons) {
  EXPECT_EQ(as<RoomMessageRejected>(read(R"({"t":"room-message-rejected"})")).reason, "invalid-message");
  // "room-message-muted" arrives as a RoomMessageRejected, so the reason is the only trace of the
  // original type.
  EXPECT_EQ(as<RoomMessageRejected>(read(R"({"t":"room-message-muted"})")).reason, "moderator-muted");
  EXPECT_EQ(as<ServerError>(read(R"({"t":"error"})")), (ServerError{"unknown", std::nullopt, std::nullopt}));
  EXPECT_EQ(as<ServerError>(read(R"({"t":"error","reason":"room-full","roomId":"a","suggestedRoomId":"b"})")),
            (ServerError{"room-full", "a", "b"}));
  // A numeric "discord" reads as absent and does not spoil the rest of the message.
  EXPECT_EQ(as<AccountBanned>(read(R"({"t":"account-banned","until":"2026-05-01T00:00:00Z","discord":3})")),
            (AccountBanned{"2026-05-01T00:00:00Z", std::nullopt, std::nullopt}));
  EXPECT_FALSE(as<UpgradeRequired>(read(R"({"t":"upgrade-required"})")).minimumVersion);
}

TEST(ServerFrames, HandoffDelayIsClamped) {
  struct Case {
    const char* text;
    double delay;
  };
  // Above the limit, within it, below zero, sent as text, and missing. The text "3000" gives 0,
  // not 3000, because it is never converted.
  const Case cases[] = {
      {R"({"t":"server-handoff","retryAfterMs":60000})", 5000},
      {R"({"t":"server-handoff","retryAfterMs":1200})", 1200},
      {R"({"t":"server-handoff","retryAfterMs":-40})", 0},
      {R"({"t":"server-handoff","retryAfterMs":"3000"})", 0},
      {R"({"t":"server-handoff"})", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(as<ServerHandoff>(read(c.text)).retryAfterMs, c.delay) << c.text;
}

TEST(ServerFrames, GesturesAndRoomMessagesResolveAvatars) {
  // A null "to" means the whole room, so the field is empty while the frame is Valid.
  const auto reacted = as<Reacted>(read(
      R"({"t":"reacted","fromId":"a1","from":"Wren","fromAvatarUrl":"/v1/avatars/a.png","to":null,"kind":"hello",
          "cooldown":{"startedAt":1,"until":15001}})"));
  EXPECT_EQ(reacted.fromAvatarUrl, "https://service.test/v1/avatars/a.png");
  EXPECT_FALSE(reacted.to);
  EXPECT_EQ(reacted.cooldown, (CooldownWindow{1, 15001}));

  // This address does not begin with the service's avatar path, so the resolver returns it
  // unchanged.
  const auto message = as<RoomMessage>(read(
      R"({"t":"room-message","id":"m1","fromId":"a1","from":"Wren","fromAvatarUrl":"https://cdn.test/a.png","text":"hi","at":7})"));
  EXPECT_EQ(message.fromAvatarUrl, "https://cdn.test/a.png");
  EXPECT_EQ(message.text, "hi");
}

TEST(ServerFrames, GesturesAndRoomMessagesThatCannotBeUsedAreDroppedNotRefused) {
  // Each entry breaks one requirement: a "to" that is neither text nor null, or a missing sender
  // id, kind, time, text or message id.
  const char* unusable[] = {
      R"({"t":"reacted","fromId":"a1","from":"Wren","to":5,"kind":"hello"})",
      R"({"t":"reacted","from":"Wren","kind":"hello"})",
      R"({"t":"reacted","fromId":"a1","from":"Wren"})",
      R"({"t":"react-throttled","to":null})",
      R"({"t":"react-throttled","kind":"hello","to":["p1"]})",
      R"({"t":"room-message","id":"m1","fromId":"a1","from":"Wren","text":"hi"})",
      R"({"t":"room-message","id":"m1","fromId":"a1","from":"Wren","at":7})",
      R"({"t":"room-message","fromId":"a1","from":"Wren","text":"hi","at":7})",
  };
  for (const char* text : unusable) {
    ServerFrame frame = read(text);
    EXPECT_EQ(frame.kind, FrameKind::Ignored) << text;
    // Fields read before the failing check must not leak out in a half-built message.
    EXPECT_FALSE(frame.message) << text;
  }
}

TEST(ServerFrames, LobbyAndAccounts) {
  // Two rooms that are exactly alike make the whole list Invalid; the duplicate is not merged.
  EXPECT_EQ(read(R"({"t":"lobby","rooms":[{"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true},
                                         {"id":"a","roomId":"r","name":"A","count":1,"capacity":18,"recommended":true}]})")
                .kind,
            FrameKind::Invalid);
  // The account has a status but no id, and for this type an unreadable account makes the frame
  // Invalid.
  EXPECT_EQ(read(R"({"t":"account","account":{"status":"active"}})").kind, FrameKind::Invalid);
  // Both fields are unusable here, a numeric connectionId and an account without status, yet the
  // frame is Valid with both empty.
  const auto authenticated = as<Authenticated>(read(R"({"t":"authenticated","connectionId":9,"account":{"id":"a1"}})"));
  EXPECT_FALSE(authenticated.connectionId);
  EXPECT_FALSE(authenticated.account) << "an account without status is no account";
  // "lobby" and "stood" are messages readServerFrame knows, but they do not count as room events.
  EXPECT_FALSE(isRoomEventType("lobby"));
  EXPECT_FALSE(isRoomEventType("stood"));
  EXPECT_TRUE(isRoomEventType("room-removed"));
}

TEST(ServerFrames, HiddenSeatsReadAnythingElseAsEmpty) {
  EXPECT_EQ(as<HiddenSeats>(read(R"({"t":"hidden-seats","hiddenSeats":["tl1","w2"]})")).seatIds,
            (std::vector<std::string>{"tl1", "w2"}));
  // One number in the list empties it entirely; the good "tl1" is not kept. The same fault inside
  // a "welcome" refuses that frame.
  EXPECT_TRUE(as<HiddenSeats>(read(R"({"t":"hidden-seats","hiddenSeats":["tl1",2]})")).seatIds.empty());
  EXPECT_TRUE(as<HiddenSeats>(read(R"({"t":"hidden-seats"})")).seatIds.empty());
}

}  // namespace
}  // namespace lanternby::presence
