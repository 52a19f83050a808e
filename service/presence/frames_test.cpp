/*
 * Feeds literal JSON texts to the parsers in frames.h and checks what comes out, with no hub,
 * connection or state between tests, so they can run in any order. Frame tests unwrap the result
 * through as<T>, which also checks the frame type. Together they pin one distinction: text that is
 * no known message becomes Ignored, while a known message with a bad field keeps its own type and
 * only that field comes back empty or false. The hub needs that difference to choose between
 * silence and a refusal.
 */
#include "service/presence/frames.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

// A wrong type is recorded as a failure and a default T returned, because std::get on the wrong
// alternative would throw and end the test before its other checks.
template <class T>
T as(const ClientFrame& frame) {
  EXPECT_TRUE(std::holds_alternative<T>(frame));
  return std::holds_alternative<T>(frame) ? std::get<T>(frame) : T{};
}

TEST(ParseClientFrame, IgnoresWhatIsNotAKnownMessage) {
  // The last two texts are a cut-off object and a complete one followed by garbage: the whole text
  // has to be a single JSON object, not just begin with one.
  for (const char* text : {"", "not json", "[1,2]", "\"hello\"", "{}", R"({"t":5})", R"({"t":"dance"})",
                           R"({"t":"hello")", "{\"t\":\"hello\"}garbage"})
    EXPECT_TRUE(std::holds_alternative<frame::Ignored>(parseClientFrame(text))) << text;
}

TEST(ParseClientFrame, Authenticate) {
  auto ok = as<frame::Authenticate>(
      parseClientFrame(R"({"t":"authenticate","accessToken":"tok","clientVersion":"0.1.10","protocolVersion":1})"));
  EXPECT_EQ(ok.accessToken, "tok");
  EXPECT_EQ(ok.clientVersion, "0.1.10");
  EXPECT_TRUE(ok.protocolSupported);
  // Version 2, the text "1" and no version at all count alike as unsupported, yet the frame stays
  // an Authenticate so the hub can answer "upgrade-required".
  for (const char* text : {R"({"t":"authenticate","accessToken":"tok","protocolVersion":2})",
                           R"({"t":"authenticate","accessToken":"tok","protocolVersion":"1"})",
                           R"({"t":"authenticate","accessToken":"tok"})"})
    EXPECT_FALSE(as<frame::Authenticate>(parseClientFrame(text)).protocolSupported) << text;
  EXPECT_EQ(as<frame::Authenticate>(parseClientFrame(R"({"t":"authenticate","accessToken":7})")).accessToken, "");
}

TEST(ParseClientFrame, HelloKeepsOnlyPlausibleZones) {
  auto hello = as<frame::Hello>(
      parseClientFrame(R"({"t":"hello","roomId":"reading-room-2","zone":"America/Argentina/Buenos_Aires"})"));
  EXPECT_EQ(hello.placeId, "reading-room-2");
  EXPECT_EQ(hello.zone, "America/Argentina/Buenos_Aires");
  // These are raw JSON fragments, quotes included, so that 3 arrives as a number. Only the last
  // passes: "+" is allowed, a semicolon or space is not, and empty text is too short.
  for (const char* zone : {R"("Europe/Lisbon; drop")", R"("")", "3", R"("Etc/GMT+5")"}) {
    auto text = std::string(R"({"t":"hello","roomId":"x","zone":)") + zone + "}";
    bool plausible = std::string(zone) == R"("Etc/GMT+5")";
    EXPECT_EQ(as<frame::Hello>(parseClientFrame(text)).zone.has_value(), plausible) << zone;
  }
  // One character above the limit of 100.
  EXPECT_FALSE(isPlausibleZone(std::string(101, 'a')));
  EXPECT_FALSE(as<frame::Hello>(parseClientFrame(R"({"t":"hello","roomId":3})")).placeId);
}

TEST(ParseClientFrame, SitNormalisesPresenceAndValidatesActivity) {
  auto sit = as<frame::Sit>(parseClientFrame(
      R"({"t":"sit","seatId":"tl3","activity":{"kind":"work","source":"manual","detail":"x"},"presence":"asleep"})"));
  EXPECT_EQ(sit.seatId, "tl3");
  ASSERT_TRUE(sit.activity);
  EXPECT_EQ(sit.activity->detail, "x");
  // An unknown presence falls back to Here and does not spoil the sit.
  EXPECT_EQ(sit.presence, PresenceState::Here);
  EXPECT_EQ(
      as<frame::Sit>(parseClientFrame(
                         R"({"t":"sit","seatId":"a","activity":{"kind":"nap","source":"manual"},"presence":"pause"})"))
          .presence,
      PresenceState::Pause);
  // An unknown activity kind empties only the activity; the frame is still a Sit.
  EXPECT_FALSE(
      as<frame::Sit>(parseClientFrame(R"({"t":"sit","seatId":"a","activity":{"kind":"nap","source":"manual"}})"))
          .activity);
}

TEST(ParseClientFrame, PresenceRefusesPauseFromClients) {
  EXPECT_EQ(as<frame::SetPresence>(parseClientFrame(R"({"t":"presence","state":"away"})")).state, PresenceState::Away);
  // Pause is accepted inside a sit frame, as above, but not here; the names are also
  // case-sensitive.
  EXPECT_FALSE(as<frame::SetPresence>(parseClientFrame(R"({"t":"presence","state":"pause"})")).state);
  EXPECT_FALSE(as<frame::SetPresence>(parseClientFrame(R"({"t":"presence","state":"AWAY"})")).state);
}

TEST(ParseClientFrame, WatchingNullClosesAndInvalidIsIgnored) {
  auto closed = as<frame::SetWatching>(parseClientFrame(R"({"t":"watching","watching":null})"));
  EXPECT_TRUE(closed.valid);
  EXPECT_FALSE(closed.watching);
  // A missing key must not read like null, or a malformed frame would close the screen.
  EXPECT_FALSE(as<frame::SetWatching>(parseClientFrame(R"({"t":"watching"})")).valid);
  EXPECT_FALSE(as<frame::SetWatching>(parseClientFrame(R"({"t":"watching","watching":{"videoId":"short"}})")).valid);
}

TEST(ParseClientFrame, ReactDistinguishesRoomFromBadRecipient) {
  auto room = as<frame::React>(parseClientFrame(R"({"t":"react","to":null,"kind":"hello"})"));
  EXPECT_FALSE(room.to);
  EXPECT_TRUE(room.toValid);
  auto person = as<frame::React>(parseClientFrame(R"({"t":"react","to":"p","kind":"love"})"));
  EXPECT_EQ(person.to, "p");
  // Without toValid, a bad recipient would look the same as a reaction to the whole room, since
  // `to` is empty in both cases.
  EXPECT_FALSE(as<frame::React>(parseClientFrame(R"({"t":"react","to":4,"kind":"love"})")).toValid);
}

TEST(ValidRoomMessage, TrimsAndLimitsToTwoHundredCodePoints) {
  EXPECT_EQ(validRoomMessage("  hello all \n"), "hello all");
  EXPECT_FALSE(validRoomMessage("   "));
  EXPECT_FALSE(validRoomMessage(""));
  std::string twoHundred;
  // Each character here takes two bytes, so the text is 400 bytes but 200 code points. It passes,
  // and one more ASCII letter makes 201 and fails.
  for (int i = 0; i < 200; ++i) twoHundred += "\xC3\xA9";
  EXPECT_TRUE(validRoomMessage(twoHundred));
  EXPECT_FALSE(validRoomMessage(twoHundred + "x"));
  EXPECT_TRUE(validRoomMessage("two\nlines"));
  EXPECT_FALSE(validRoomMessage(std::string("bell\a")));
  EXPECT_FALSE(validRoomMessage("esc\x1b[2J"));
  EXPECT_FALSE(as<frame::RoomMessage>(parseClientFrame(R"({"t":"room-message","text":12})")).text);
}

TEST(ParseDepartureNotice, NeedsAConnectionIdAndAKnownKind) {
  auto notice = parseDepartureNotice(R"({"connectionId":"c-1","kind":"update"})");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->connectionId, "c-1");
  EXPECT_EQ(notice->kind, DepartureKind::Update);
  for (const char* body : {"", "{}", R"({"connectionId":"c-1"})", R"({"connectionId":"","kind":"close"})",
                           R"({"connectionId":"c","kind":"leave"})", R"({"connectionId":1,"kind":"close"})"})
    EXPECT_FALSE(parseDepartureNotice(body)) << body;
}

}  // namespace
}  // namespace lanternby::presence
