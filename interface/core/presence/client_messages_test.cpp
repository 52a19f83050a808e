/*
 * Checks the outgoing frames by parsing them back and comparing JSON values instead of text, so
 * spacing plays no part. One test runs a table of builder calls against literal frames; the other
 * passes in text that is not valid UTF-8.
 */
#include "client_messages.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

// A frame that fails to parse is reported with its text and becomes a default Json, so the table
// loop goes on to the remaining cases.
Json parsed(const std::string& frame) {
  auto value = parseJson(frame);
  EXPECT_TRUE(value) << frame;
  return value.value_or(Json());
}

TEST(ClientMessages, EachFrameCarriesItsTypeAndMembers) {
  // The trailing false has no key in the expected activity, and the empty strings of the "here"
  // activity below are left out too, whereas the video's absent channel is written as null.
  Activity activity{ActivityKind::Work, ActivitySource::Manual, "the report", "Quarterly review", false};
  Watching watching{"SnUBb-FAlCY", "Forest rain", std::nullopt, false, true, 12.5, 1, 1718000000000};
  struct Case {
    std::string frame;
    const char* expected;
  };
  const Case cases[] = {
      {outgoing::authenticate("tok", "0.1.10"),
       R"({"t":"authenticate","accessToken":"tok","clientVersion":"0.1.10","protocolVersion":1})"},
      {outgoing::hello("reading-room", "Europe/Lisbon"),
       R"({"t":"hello","roomId":"reading-room","zone":"Europe/Lisbon"})"},
      {outgoing::watchLobby(), R"({"t":"watch-lobby"})"},
      {outgoing::sit("tl3", activity, PresenceState::Away),
       R"({"t":"sit","seatId":"tl3","activity":{"kind":"work","source":"manual","detail":"the report","focus":"Quarterly review"},"presence":"away"})"},
      {outgoing::move("w2"), R"({"t":"move","seatId":"w2"})"},
      {outgoing::activity(Activity{ActivityKind::Here, ActivitySource::Manual, "", "", false}),
       R"({"t":"activity","activity":{"kind":"here","source":"manual"}})"},
      {outgoing::presence(PresenceState::Here), R"({"t":"presence","state":"here"})"},
      {outgoing::watching(watching),
       R"({"t":"watching","watching":{"videoId":"SnUBb-FAlCY","title":"Forest rain","channel":null,"live":false,"playing":true,"position":12.5,"rate":1,"sampledAt":1718000000000}})"},
      {outgoing::watching(std::nullopt), R"({"t":"watching","watching":null})"},
      {outgoing::react(std::nullopt, "hello"), R"({"t":"react","to":null,"kind":"hello"})"},
      {outgoing::react("p1", "love"), R"({"t":"react","to":"p1","kind":"love"})"},
      {outgoing::roomMessage("hi all"), R"({"t":"room-message","text":"hi all"})"},
      {outgoing::stand(), R"({"t":"stand"})"},
      {outgoing::pageExit(outgoing::PageExitKind::Update), R"({"t":"page-exit","kind":"update"})"},
      {outgoing::pageExit(outgoing::PageExitKind::Close), R"({"t":"page-exit","kind":"close"})"},
      {outgoing::pageResume(), R"({"t":"page-resume"})"},
  };
  // The frame joins the failure text because the cases share this one assertion line.
  for (const Case& c : cases) EXPECT_EQ(parsed(c.frame), *parseJson(c.expected)) << c.frame;
}

TEST(ClientMessages, BrokenTextNeverStopsAFrame) {
  std::string frame = outgoing::roomMessage("caf\xC3");  // a cut UTF-8 sequence
  auto value = parseJson(frame);
  ASSERT_TRUE(value);
  // The type alone is checked, which leaves open what becomes of the broken byte.
  EXPECT_EQ((*value)["t"], "room-message");
}

}  // namespace
}  // namespace lanternby::presence
