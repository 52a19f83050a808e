// The pill: its texts, the count it keeps from room events, the scope it picks at start, and the
// own line's refresh.
#include "pill.h"

#include <gtest/gtest.h>

#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/core/vocabulary/remembered_choices.h"
#include "interface/pill/pill_text.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

using testing::ScriptedSessionProvider;

constexpr double kMinute = 60000;

// Covers the edges of the duration format. 59 minutes 59 seconds is floored to 59m, and exactly 60
// minutes switches to hours with padded minutes. A start five minutes in the future reads 0m,
// which is what clocks that disagree would produce. A missing start or a missing kind alone is
// enough for "not sitting".
TEST(PillText, OwnLine) {
  const double now = 1772625600000.0;
  struct Case {
    std::optional<double> since;
    std::optional<ActivityKind> kind;
    const char* expected;
  } cases[] = {
      {std::nullopt, ActivityKind::Work, "not sitting"},
      {now, std::nullopt, "not sitting"},
      {now - 12 * kMinute, ActivityKind::Work, "working · 12m"},
      {now - 59 * kMinute - 59000, ActivityKind::Read, "reading · 59m"},
      {now - 60 * kMinute, ActivityKind::Study, "studying · 1h 00m"},
      {now - 65 * kMinute, ActivityKind::Work, "working · 1h 05m"},
      {now - (12 * 60 + 40) * kMinute, ActivityKind::Write, "writing · 12h 40m"},
      {now - 120 * kMinute, ActivityKind::Here, "just here · 2h 00m"},
      {now + 5 * kMinute, ActivityKind::Work, "working · 0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(ownLineText(c.since, c.kind, now), c.expected);
}

// The two functions must agree, because the pill steps its count by reading back the text it
// wrote. Text without leading digits, including the empty text of a new badge, counts as 0.
TEST(PillText, CountReadsTheLeadingNumber) {
  EXPECT_EQ(hereText(1), "1 here");
  EXPECT_EQ(hereText(0), "0 here");
  EXPECT_EQ(hereText(12), "12 here");
  EXPECT_EQ(hereText(-1), "0 here");
  EXPECT_EQ(readHereCount("3 here"), 3);
  EXPECT_EQ(readHereCount("3x"), 3);
  EXPECT_EQ(readHereCount(""), 0);
  EXPECT_EQ(readHereCount("here"), 0);
}

constexpr char kMe[] = "0b6c3c5e-0000-4000-8000-000000000001";
constexpr char kOther[] = "0b6c3c5e-0000-4000-8000-000000000002";

// Members are destroyed in reverse order, so the pill goes before the session manager and the fake
// platform it refers to. Keep it declared last.
class PillTest : public ::testing::Test {
 protected:
  PillTest() {
    fake.dom.appendChild(fake.dom.body(), container = fake.dom.createElement("div"));
    fake.dom.setAttribute(container, "id", "pill");
    auto provider = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    provider->account = Json{{"id", kMe}, {"status", "active"}, {"displayName", "Wren"}};
    auth = std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(provider));
  }

  // Brings a pill up to an authenticated connection. A test that wants a remembered place must
  // store it before this call, since the pill chooses between room and lobby in its constructor.
  FakeSocketPeer& start() {
    pill = std::make_unique<Pill>(fake.platform(), container, *auth);
    // Lets the queued connection work run, so that there is a socket for last() to return.
    fake.loop.runTasks();
    FakeSocketPeer& peer = fake.sockets.last();
    peer.accept();
    peer.deliver(writeJson(Json{{"t", "authenticated"},
                                {"connectionId", "c1"},
                                {"account", {{"id", kMe}, {"status", "active"}, {"displayName", "Wren"}}}}));
    return peer;
  }
  static Json occupant(const char* id, const char* seat, double since, const char* kind = "work") {
    return Json{{"id", id},
                {"name", "N"},
                {"seatId", seat},
                {"since", since},
                {"activity", {{"kind", kind}, {"source", "manual"}}},
                {"presence", "here"}};
  }
  std::string text(const char* selector) { return fake.dom.textContent(fake.dom.querySelector(container, selector)); }
  // Needs at least one sent frame, as back() on an empty list is undefined.
  std::string lastSentType(FakeSocketPeer& peer) { return parseJson(peer.sent().back())->value("t", ""); }

  FakePlatform fake;
  NodeId container = 0;
  std::unique_ptr<AuthSessionManager> auth;
  std::unique_ptr<Pill> pill;
};

TEST_F(PillTest, WatchesTheRememberedPlaceAndFollowsItsPeople) {
  lastRoomStore(fake.storage).set("reading-room");
  FakeSocketPeer& peer = start();
  EXPECT_EQ(lastSentType(peer), "hello");
  EXPECT_EQ(text(".pill__here"), "") << "empty before the first welcome";
  EXPECT_EQ(text(".pill__mine"), "not sitting");

  // Taken from the fake loop's clock, so a seat begun 65 minutes earlier reads exactly 1h 05m.
  double now = fake.loop.nowMs();
  peer.deliver(writeJson(Json{
      {"t", "welcome"}, {"occupants", {occupant(kMe, "tl3", now - 65 * kMinute)}}, {"you", kMe}, {"serverTime", now}}));
  EXPECT_EQ(text(".pill__here"), "1 here");
  EXPECT_EQ(text(".pill__mine"), "working · 1h 05m");

  peer.deliver(writeJson(Json{{"t", "sat"}, {"occupant", occupant(kOther, "w1", now)}}));
  EXPECT_EQ(text(".pill__here"), "2 here");
  peer.deliver(writeJson(Json{{"t", "activity"}, {"id", kMe}, {"activity", {{"kind", "read"}, {"source", "manual"}}}}));
  EXPECT_EQ(text(".pill__mine"), "reading · 1h 05m") << "a new verb, the same duration";

  // One refresh interval passes, but 65 minutes 20 seconds still floors to 65.
  fake.loop.advance(20000);
  EXPECT_EQ(text(".pill__mine"), "reading · 1h 05m");
  // Now 60 seconds have passed in total, so the refresh at that moment finds 66 full minutes.
  fake.loop.advance(40000);
  EXPECT_EQ(text(".pill__mine"), "reading · 1h 06m") << "refreshed without any event";

  peer.deliver(writeJson(Json{{"t", "left"}, {"id", kMe}}));
  EXPECT_EQ(text(".pill__here"), "1 here");
  EXPECT_EQ(text(".pill__mine"), "not sitting");
  peer.deliver(writeJson(Json{{"t", "left"}, {"id", kOther}}));
  // The repeated departure steps the count from 0 to -1, which hereText shows as 0.
  peer.deliver(writeJson(Json{{"t", "left"}, {"id", kOther}}));
  EXPECT_EQ(text(".pill__here"), "0 here") << "never below zero";
  for (const std::string& frame : peer.sent())
    EXPECT_NE(parseJson(frame)->value("t", ""), "sit") << "the pill never sits";
}

// With nothing remembered at start the pill watches the lobby. The same list is delivered twice,
// and only the stored place differs between the two, so the change from empty to "3 here" comes
// from the handler's fresh read of the store.
TEST_F(PillTest, InTheLobbyShowsTheRememberedPlacesCountOnly) {
  FakeSocketPeer& peer = start();
  EXPECT_EQ(lastSentType(peer), "watch-lobby");
  Json lobby = {{"t", "lobby"},
                {"rooms",
                 {{{"id", "reading-room"},
                   {"roomId", "reading-room"},
                   {"name", "Quiet Vale"},
                   {"count", 3},
                   {"capacity", 18},
                   {"recommended", true}}}}};
  peer.deliver(writeJson(lobby));
  EXPECT_EQ(text(".pill__here"), "") << "no remembered place: nothing matches";
  lastRoomStore(fake.storage).set("reading-room");
  peer.deliver(writeJson(lobby));
  EXPECT_EQ(text(".pill__here"), "3 here") << "the store is read again on every lobby list";
}

TEST_F(PillTest, DestroyingRemovesTheBadgeAndItsTimer) {
  start();
  pill.reset();
  // pendingTimers() counts the whole loop, so the session manager's own timer has to go before the
  // check for zero.
  auth.reset();  // its session refresh is the window's, not the pill's
  EXPECT_FALSE(fake.dom.querySelector(container, ".pill"));
  // Spans three refresh intervals, long enough for a surviving refresh timer to fire.
  fake.loop.advance(60000);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u) << "no refresh and no reconnection left behind";
  EXPECT_EQ(fake.dom.listenerCount(), 0u);
}

}  // namespace
}  // namespace lanternby
