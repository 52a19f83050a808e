// The person-card neighbour inside a real room view, over a real presence client and a fake
// socket: hovering a portrait opens that person's card, a gesture goes out as "react" and its
// echo starts the cooldown, a gesture to the user lands in Lately, and the card closes when the
// user stands.
#include "room_social_part.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "interface/lobby/window_fixture_for_testing.h"
#include "interface/room/room_view.h"

namespace lanternby::social {
namespace {

using lanternby::testing::kMe;

constexpr char kAsh[] = "0b6c3c5e-0000-4000-8000-0000000000a5";

class RoomSocialPartTest : public lanternby::testing::WindowFixture {
 protected:
  // Order matters here: the canned files are answered before the view is mounted, and the socket
  // is accepted first so that peer is valid when the tests deliver frames. A build that fails
  // leaves view null, which is why each test starts by asserting it.
  RoomSocialPartTest() {
    fake.dom.setClientSize(stage, {1440, 900});
    fake.page.setWindowSize({1440, 900});
    // The seats come from the real plan in the source tree, so tl2 and tl3 in welcomeBoth have to
    // stay seats of that plan.
    std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/seats.json");
    std::stringstream seats;
    seats << file.rdbuf();
    fake.http.respond("GET", "/rooms/reading-room/seats.json", {200, seats.str(), "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/anima.json", {404, "", ""});
    presence = std::make_unique<presence::PresenceClient>(fake.platform(), *auth);
    presence->connect();
    peer = &acceptPresence();
    room::RoomViewOptions options;
    options.readiness = &readiness;
    options.parts.personCard = roomSocialPart();
    // A later neighbour offers blocking, as the safety neighbour does.
    options.parts.mutes = [this](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
      // Each callback records the action and the name, so a test can tell which menu item ran and
      // for whom.
      context.personActions.mute = [this](const presence::Occupant& who) { picked.push_back("mute:" + who.name); };
      context.personActions.block = [this](const presence::Occupant& who) { picked.push_back("block:" + who.name); };
      context.personActions.report = [this](const presence::Occupant& who) { picked.push_back("report:" + who.name); };
      // The pointer reaches into the room's context, so it is good only while the view lives. The
      // null neighbour returned after it means that filling the context was this factory's whole
      // job.
      shown = &context.peopleShown;
      return nullptr;
    };
    room::mountRoomView(fake.platform(), stage, "reading-room", presence.get(), std::move(options),
                        [this](Result<std::unique_ptr<room::RoomView>> built) {
                          if (built.ok()) view = std::move(built.value());
                        });
    fake.loop.runTasks();
  }
  ~RoomSocialPartTest() override {
    // The view was mounted with a raw pointer to the presence client, so it goes first.
    view.reset();
    presence.reset();
  }
  static Json person(const std::string& id, const std::string& seat, const std::string& name) {
    return Json{{"id", id},
                {"name", name},
                {"seatId", seat},
                {"since", 1000},
                {"activity", {{"kind", "read"}, {"source", "manual"}}},
                {"presence", "here"},
                {"origin", "pt"},
                {"zone", "UTC"}};
  }
  void deliver(Json frame) { peer->deliver(writeJson(frame)); }
  // Seats both people in one frame. The "you" field names kMe, which makes Wren the user's own
  // portrait and Ash someone to gesture to.
  void welcomeBoth() {
    deliver({{"t", "welcome"},
             {"occupants", Json::array({person(kMe, "tl3", "Wren"), person(kAsh, "tl2", "Ash")})},
             {"you", kMe},
             {"hiddenSeats", Json::array()},
             {"serverTime", 1772625700000.0}});
  }
  // Gives 0 when nobody with that id has a seat, which is what the removal test checks for.
  NodeId disc(const std::string& id) { return query(".seat[data-occupant=\"" + id + "\"]"); }
  // Searches from the newest frame back and skips frames of other types, so later traffic does not
  // hide the gesture.
  std::optional<Json> lastReact() {
    for (auto it = peer->sent().rbegin(); it != peer->sent().rend(); ++it)
      if (std::optional<Json> value = parseJson(*it); value && value->value("t", "") == "react") return value;
    return std::nullopt;
  }

  UpdateReadiness readiness{fake.dom};
  std::unique_ptr<presence::PresenceClient> presence;
  FakeSocketPeer* peer = nullptr;
  std::unique_ptr<room::RoomView> view;
  std::vector<std::string> picked;
  room::PeopleShown* shown = nullptr;
};

TEST_F(RoomSocialPartTest, ANeighbourComposedLaterFillsTheMenuAndCanRemoveSomeoneAtOnce) {
  ASSERT_TRUE(view);
  welcomeBoth();
  // Gives Ash a bubble, so that the removal below has something besides the portrait to take away.
  deliver({{"t", "room-message"}, {"id", "m1"}, {"fromId", kAsh}, {"from", "Ash"}, {"text", "hi"}, {"at", 1}});
  fake.user.click(disc(kAsh));
  EXPECT_FALSE(attr(".card__more", "hidden"));
  fake.user.click(query(".card__more"));
  std::vector<NodeId> items = queryAll(".card__menu-item");
  ASSERT_EQ(items.size(), 3u) << "no moderation: this account may not moderate";
  fake.user.click(items[1]);
  EXPECT_EQ(picked, std::vector<std::string>{"block:Ash"});

  ASSERT_TRUE(shown && shown->removeAtOnce);
  // The loop is not run between this call and the checks, so a removal that waited for a timer or
  // task would fail them.
  shown->removeAtOnce(kAsh);
  EXPECT_EQ(disc(kAsh), 0u) << "the portrait goes without a fade";
  EXPECT_TRUE(queryAll(".room-message").empty());
}

TEST_F(RoomSocialPartTest, HoveringAPortraitOpensTheirCardAndAGreetingGoesOutThenCoolsDown) {
  ASSERT_TRUE(view);
  welcomeBoth();
  ASSERT_NE(disc(kAsh), 0u);
  fake.user.hover(disc(kAsh));
  EXPECT_FALSE(attr(".card", "hidden"));
  EXPECT_EQ(text(".card__name"), "Ash");
  EXPECT_EQ(attr(".card__flag", "src"), "/flags/pt.svg");
  EXPECT_EQ(attr(".card__flag", "title"), "From Portugal");
  std::vector<NodeId> gestures = queryAll(".card__gesture");
  ASSERT_EQ(gestures.size(), 3u);
  fake.user.click(gestures[0]);
  std::optional<Json> sent = lastReact();
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)["to"], kAsh);
  EXPECT_EQ((*sent)["kind"], "hello");
  // The click alone only marks the gesture as pending; the cooldown waits for the echo below.
  EXPECT_EQ(fake.dom.getAttribute(gestures[0], "aria-label"), "say hi, sending");

  // The window is built from the client's idea of server time, so it is open now and for the next
  // 60000 ms whatever the offset to the local clock.
  double now = presence->serverNow();
  deliver({{"t", "reacted"},
           {"fromId", kMe},
           {"from", "Wren"},
           {"to", kAsh},
           {"kind", "hello"},
           {"cooldown", {{"startedAt", now}, {"until", now + 60000}}}});
  EXPECT_TRUE(attr(".card", "hidden")) << "the card closes once the greeting went";
  fake.user.click(disc(kAsh));
  EXPECT_EQ(fake.dom.getAttribute(queryAll(".card__gesture")[0], "aria-disabled"), "true");
  // Counts frames of every type, so a refused click must send nothing at all.
  std::size_t reacts = peer->sent().size();
  fake.user.click(queryAll(".card__gesture")[0]);
  EXPECT_EQ(peer->sent().size(), reacts) << "a second greeting inside the cooldown is refused";
}

TEST_F(RoomSocialPartTest, AGestureToMeLandsInLatelyAndStandingUpClosesTheCard) {
  ASSERT_TRUE(view);
  welcomeBoth();
  deliver({{"t", "reacted"}, {"fromId", kAsh}, {"from", "Ash"}, {"to", kMe}, {"kind", "keep"}});
  // The tags in the text must come out as plain characters, not as bold markup.
  deliver({{"t", "room-message"}, {"id", "m1"}, {"fromId", kAsh}, {"from", "Ash"}, {"text", "<b>hi</b>"}, {"at", 1}});
  EXPECT_EQ(queryAll(".room-message").size(), 1u);
  EXPECT_EQ(text(".room-message__copy"), "<b>hi</b>");
  fake.user.click(disc(kMe));
  EXPECT_FALSE(attr(".card", "hidden"));
  EXPECT_EQ(queryAll(".card__action").size(), 3u) << "the own card: room, say hi, move";
  // The frame names the user, not Ash: it is the user's own departure that closes the card.
  deliver({{"t", "left"}, {"id", kMe}});
  EXPECT_TRUE(attr(".card", "hidden"));
}

}  // namespace
}  // namespace lanternby::social
