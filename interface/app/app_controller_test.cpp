// The app controller: the first screen it chooses, the generation that keeps a slower room from
// replacing a newer lobby, the room seam's request, and the stopping notices.
#include "app_controller.h"

#include "interface/core/vocabulary/remembered_choices.h"
#include "interface/lobby/window_fixture_for_testing.h"

namespace lanternby::testing {
namespace {

// Counts itself in and out through a shared int, which shows a test whether the controller kept a
// room or destroyed it. The int has to outlive the room.
struct FakeRoom final : Screen {
  FakeRoom(Platform& platform, int* alive) : Region(platform), alive(alive) { ++*alive; }
  ~FakeRoom() override { --*alive; }
  int* alive;
};

class AppControllerTest : public WindowFixture {
 protected:
  // Starts a controller at the given address. The fake room builder stores the request and its
  // callback without answering, so a test decides when, and whether, the room arrives. The tasks
  // are run at the end so that the first screen has been chosen on return.
  void start(std::string address = "http://127.0.0.1:8787/") {
    fake.page.setLocation(address);
    AppController::Options options;
    options.stage = stage;
    options.start = readStartOptions(fake.page.location());
    options.screens.room = [this](RoomRequest request, std::function<void(Result<std::unique_ptr<Screen>>)> done) {
      requests.push_back(request);
      pendingRooms.push_back(std::move(done));
    };
    options.showTerminal = [this](std::unique_ptr<TerminalScreen> screen) { terminal = std::move(screen); };
    controller = std::make_unique<AppController>(fake.platform(), *auth, std::move(options));
    controller->start();
    fake.loop.runTasks();
  }
  // Answers the stored callback at `index` with a new room, even if the controller has moved on
  // since.
  void finishRoom(std::size_t index) {
    pendingRooms.at(index)(std::unique_ptr<Screen>(std::make_unique<FakeRoom>(fake.platform(), &roomsAlive)));
  }
  bool lobbyShown() { return query(".lobby") != 0; }

  std::vector<RoomRequest> requests;
  std::vector<std::function<void(Result<std::unique_ptr<Screen>>)>> pendingRooms;
  // Declared before `controller` and therefore destroyed after it, so a room still held by the
  // controller can count itself out.
  int roomsAlive = 0;
  std::unique_ptr<TerminalScreen> terminal;
  std::unique_ptr<AppController> controller;
};

TEST_F(AppControllerTest, ARememberedPlaceThatStillExistsIsEntered) {
  lastRoomStore(fake.storage).set("reading-room-2");
  start();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].place.name, "Quiet Vale II");
  // The place id is "reading-room-2" but its room id is "reading-room": the two are separate
  // fields.
  EXPECT_EQ(requests[0].place.roomId, "reading-room");
  // A restored place is entered with arriving false; entries from the lobby pass true.
  EXPECT_FALSE(requests[0].arriving);
  // The controller does not set this field, so the check covers the default of RoomRequest.
  EXPECT_TRUE(requests[0].conversationRail);
  finishRoom(0);
  EXPECT_EQ(roomsAlive, 1);
  EXPECT_EQ(controller->currentForTesting() != nullptr, true);
}

// The rows cover a remembered place that is not listed, the lobby asked for over a valid memory,
// an unknown room parameter over a valid memory, and an empty remembered text.
TEST_F(AppControllerTest, StartsInTheLobbyWhenThePlaceIsUnknownOrTheLobbyIsAskedFor) {
  struct Case {
    const char* remembered;
    const char* address;
  } cases[] = {
      {"closed-long-ago", "http://127.0.0.1:8787/"},
      {"reading-room", "http://127.0.0.1:8787/?lobby"},
      {"reading-room", "http://127.0.0.1:8787/?room=nowhere"},
      {"", "http://127.0.0.1:8787/"},
  };
  for (const Case& c : cases) {
    controller.reset();
    requests.clear();
    lastRoomStore(fake.storage).set(c.remembered);
    start(c.address);
    EXPECT_TRUE(requests.empty()) << c.address << " " << c.remembered;
    EXPECT_TRUE(lobbyShown()) << c.address << " " << c.remembered;
    // Holds for the valid "reading-room" too, because showLobby clears the store whatever led to
    // it.
    EXPECT_EQ(lastRoomStore(fake.storage).get(), std::nullopt) << "the lobby forgets the last place";
  }
}

TEST_F(AppControllerTest, TheRoomParameterWinsOverTheRememberedPlace) {
  lastRoomStore(fake.storage).set("reading-room");
  start("http://127.0.0.1:8787/?room=reading-room-3&autosit=tl3&sayhi");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].place.id, "reading-room-3");
  EXPECT_EQ(requests[0].autoSit, "tl3");
  EXPECT_TRUE(requests[0].sayHi);
  // No room has been finished at this point: enterPlace stores the place before the build.
  EXPECT_EQ(lastRoomStore(fake.storage).get(), "reading-room-3");
}

// The entry takes generation 1 and the refusal's lobby takes 2, which aborts the first signal.
// When the room is finished it still carries 1, so stillCurrent rejects it and its unique_ptr
// destroys it.
TEST_F(AppControllerTest, ASlowerRoomNeverReplacesTheNewerLobby) {
  lastRoomStore(fake.storage).set("reading-room");
  start();
  ASSERT_EQ(requests.size(), 1u);
  // The service refuses the place as full while the room loads: the lobby, preferring a suggestion.
  requests[0].onUnavailable(std::string("reading-room-2"));
  fake.loop.runTasks();
  EXPECT_TRUE(requests[0].signal->aborted());
  EXPECT_TRUE(lobbyShown());
  finishRoom(0);
  EXPECT_EQ(roomsAlive, 0) << "the late room was destroyed at once";
  EXPECT_TRUE(lobbyShown());
}

TEST_F(AppControllerTest, EnteringFromTheLobbyReachesTheRoomAndThenDropsTheLobby) {
  start();
  FakeSocketPeer& peer = acceptPresence();
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 2)});
  fake.user.click(portal("reading-room"));
  // The room must have been requested within 180 ms of the click.
  fake.loop.advance(180);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].arriving);
  EXPECT_TRUE(lobbyShown()) << "the lobby stays, still crossing, until the room is ready";
  finishRoom(0);
  EXPECT_FALSE(lobbyShown());
  EXPECT_EQ(roomsAlive, 1);
  // `requests` holds copies, so the callback can be used after the controller's own request is
  // gone.
  requests[0].onLeave();
  fake.loop.runTasks();
  EXPECT_EQ(roomsAlive, 0);
  EXPECT_EQ(sentTypes(peer).back(), "watch-lobby");
  EXPECT_TRUE(lobbyShown());
}

// screens.room stays empty here, which takes enterPlace down its branch without a room view; ?diag
// turns on the log line that is checked below.
TEST_F(AppControllerTest, WithoutARoomViewEnteringReturnsToTheLobbyWithThePlaceInFront) {
  fake.page.setLocation("http://127.0.0.1:8787/?diag");
  AppController::Options options;
  options.stage = stage;
  options.start = readStartOptions(fake.page.location());
  controller = std::make_unique<AppController>(fake.platform(), *auth, std::move(options));
  controller->start();
  FakeSocketPeer& peer = acceptPresence();
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 2)});
  fake.user.press("ArrowRight");
  fake.loop.advance(460);
  fake.user.click(portal("reading-room-2"));
  // Also runs the posted task that calls showLobby with the place id.
  fake.loop.advance(400);
  // The first lobby was destroyed, so its successor gets the room list again.
  sendLobby(fake.sockets.last(), {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 2)});
  EXPECT_EQ(fake.page.logLines().back(), "lanternby: no room view for reading-room-2");
  EXPECT_TRUE(lobbyShown());
  EXPECT_TRUE(fake.dom.hasClass(portal("reading-room-2"), "portal--active"));
}

// The message passes from the socket to a window notice and from there to a posted task, so
// nothing has ended until runTasks.
TEST_F(AppControllerTest, ABanNoticeEndsTheAppOnTheSuspensionScreen) {
  start();
  FakeSocketPeer& peer = acceptPresence();
  peer.deliver(writeJson(Json{{"t", "account-banned"}, {"until", "2026-03-05T09:30:00Z"}, {"reference", "R-12"}}));
  fake.loop.runTasks();
  EXPECT_TRUE(controller->destroyedForTesting());
  EXPECT_FALSE(lobbyShown());
  EXPECT_EQ(text(".account-terminal__title"), "Access suspended");
  // The date is built with the same formatter as the screen's, so the check does not depend on a
  // locale or time zone.
  EXPECT_EQ(text(".account-terminal__text"),
            "This browser identity is suspended until " +
                fake.intl.formatDate(*parseIsoInstant("2026-03-05T09:30:00Z"), DateStyle::LocalDateTime) +
                ". Reference: R-12.");
  // Looks at a notice that did not fire: the ban listener is registered with `once` and would go
  // by itself, while this one goes because destroy() clears the subscriptions.
  EXPECT_EQ(fake.dom.listenerCount(kWindowTarget, presence::kUpgradeRequiredNotice), 0u) << "notices removed";
}

// The fixture is not in the host, so the browser wording appears and the minimum version is not
// part of it. With no update card set, the terminal screen is the whole outcome.
TEST_F(AppControllerTest, AnUpgradeNoticeInABrowserAsksForARefresh) {
  start();
  FakeSocketPeer& peer = acceptPresence();
  peer.deliver(writeJson(Json{{"t", "upgrade-required"}, {"minimumVersion", "0.2.0"}}));
  fake.loop.runTasks();
  EXPECT_EQ(text(".account-terminal__title"), "Refresh required");
  EXPECT_EQ(text(".account-terminal__text"), "A newer version of the room is ready in your browser.");
  EXPECT_FALSE(query(".account-terminal__action")) << "no retry";
}

// Deletion puts up no terminal screen: the controller ends itself and then reloads once.
TEST_F(AppControllerTest, ADeletionNoticeReloads) {
  start();
  FakeSocketPeer& peer = acceptPresence();
  peer.deliver(writeJson(Json{{"t", "account-deleted"}}));
  fake.loop.runTasks();
  EXPECT_EQ(fake.page.reloadCount(), 1);
  EXPECT_TRUE(controller->destroyedForTesting());
}

}  // namespace
}  // namespace lanternby::testing
