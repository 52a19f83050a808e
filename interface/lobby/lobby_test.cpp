// The lobby on the fake DOM: the first place before any presence data, the live list and its
// announcements, the choice of the active portal, counts under every connectivity phase, keys,
// wheel and clicks, entering, and what destroying it leaves behind.
#include "lobby.h"

#include "interface/lobby/window_fixture_for_testing.h"

namespace lanternby::testing {
namespace {

// Runs a real presence client against a fake socket and keeps the ids passed to the enter
// callback, so tests can check both the page and the entries. No hooks are set, so every entry
// here is the plain one.
class LobbyTest : public WindowFixture {
 protected:
  LobbyTest() { presence = std::make_unique<presence::PresenceClient>(fake.platform(), *auth); }

  // Connects presence, mounts the lobby, accepts the socket and runs the queued tasks. The lobby
  // is then on its first list, and a test sends live lists through the returned peer.
  FakeSocketPeer& mount(std::optional<std::string> preferred = std::nullopt,
                        std::vector<Place> places = readPlaces(kShippedPlaces)) {
    presence->connect();
    LobbyRequest request;
    request.stage = stage;
    request.places = std::move(places);
    request.presence = presence.get();
    request.enter = [this](const std::string& placeId) { entered.push_back(placeId); };
    request.signal = controller.signal();
    request.preferredRoomId = std::move(preferred);
    mountLobby(fake.platform(), std::move(request),
               [this](std::unique_ptr<Screen> built) { lobby = std::move(built); });
    FakeSocketPeer& peer = acceptPresence();
    fake.loop.runTasks();
    EXPECT_TRUE(lobby) << "the lobby was built";
    return peer;
  }
  // Valid only after mount() has delivered the screen; the cast relies on mountLobby() building a
  // Lobby.
  Lobby& theLobby() { return static_cast<Lobby&>(*lobby); }
  std::string active() { return theLobby().activePlaceForTesting().value_or("none"); }
  std::string count(const std::string& placeId) {
    return fake.dom.visibleText(fake.dom.querySelector(portal(placeId), ".portal__count"));
  }

  // Declared before the lobby, so it is destroyed after it and the pointer in the request stays
  // good until the end.
  std::unique_ptr<presence::PresenceClient> presence;
  AbortController controller;
  std::unique_ptr<Screen> lobby;
  std::vector<std::string> entered;
};

TEST_F(LobbyTest, ShowsTheFirstPlaceUntilTheLiveListBringsTheOthers) {
  FakeSocketPeer& peer = mount();
  EXPECT_EQ(text(".lobby__heading"), "Places");
  EXPECT_EQ(attr(".lobby", "data-place-count"), "1");
  EXPECT_EQ(queryAll(".portal-carousel__track > .portal").size(), 1u);
  EXPECT_EQ(count("reading-room"), "Checking who’s here…");
  // Watching is the last thing build() asks of the client, so nothing may follow it on the socket
  // yet.
  EXPECT_EQ(sentTypes(peer).back(), "watch-lobby");

  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 1),
                   lobbyRoom("reading-room-3", 4)});
  EXPECT_EQ(attr(".lobby", "data-place-count"), "3");
  EXPECT_EQ(count("reading-room"), "Quiet for now");
  EXPECT_EQ(count("reading-room-2"), "1 person here");
  EXPECT_EQ(count("reading-room-3"), "4 people here");
  EXPECT_TRUE(fake.dom.hasClass(portal("reading-room"), "portal--quiet"));
  // The first live list is compared with the single place already shown, so two of the three count
  // as arrivals.
  EXPECT_EQ(fake.dom.visibleText(query(".visually-hidden")), "2 more rooms have opened.");
  EXPECT_TRUE(fake.dom.hasClass(portal("reading-room-2"), "portal--arriving"));
  EXPECT_FALSE(fake.dom.hasClass(portal("reading-room"), "portal--arriving")) << "it was there already";
  EXPECT_EQ(active(), "reading-room");
  // The recommended first place is active at position 0, which puts the others at distances 1 and
  // 2.
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room-2"), "data-rail"), "next");
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room-3"), "data-rail"), "far-next");
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room"), "aria-label"), "Enter Quiet Vale");
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room-2"), "aria-label"), "Focus Quiet Vale II");
  // Exactly kArrivingMs, after which the timer takes the class off.
  fake.loop.advance(1100);
  EXPECT_FALSE(fake.dom.hasClass(portal("reading-room-2"), "portal--arriving")) << "glows 1.1 s";

  // A bot arrives: the count moves; a place that opens later is announced by name.
  sendLobby(peer, {lobbyRoom("reading-room", 1, false, true), lobbyRoom("reading-room-2", 1)});
  EXPECT_EQ(count("reading-room"), "1 person here");
  // The button of a place that left is kept for reuse, so it may still be found; what counts is
  // that it is off the track.
  EXPECT_FALSE(portal("reading-room-3") && fake.dom.isConnected(portal("reading-room-3")));
  sendLobby(peer, {lobbyRoom("reading-room", 1, false, true), lobbyRoom("reading-room-2", 1),
                   lobbyRoom("reading-room-3", 0)});
  // The third place was absent from the list before, so it counts as an arrival again, and a
  // single one is named.
  EXPECT_EQ(fake.dom.visibleText(query(".visually-hidden")), "Quiet Vale III has opened.");
}

// With every place full, each rule in applyList() fails and position 0 is taken. The portal is
// shown as active, but its button is disabled.
TEST_F(LobbyTest, AnOnlyPlaceThatIsFullStaysActiveButCannotBeEntered) {
  FakeSocketPeer& peer = mount();
  sendLobby(peer, {lobbyRoom("reading-room", 18, true, true)});
  EXPECT_EQ(active(), "reading-room");
  EXPECT_EQ(count("reading-room"), "Full for now");
  EXPECT_TRUE(fake.dom.getAttribute(portal("reading-room"), "disabled"));
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room"), "aria-label"), "Quiet Vale, full for now");
  fake.user.click(portal("reading-room"));
  // Longer than both plain entry times, 180 and 620 ms, so a started entry would have finished by
  // now.
  fake.loop.advance(1000);
  EXPECT_TRUE(entered.empty());
}

// The first list holds only the first place, so the preference waits for the live list and there
// outranks the recommended place. It is then cleared, and the second list keeps the focus through
// the previous active id.
TEST_F(LobbyTest, ThePreferredPlaceIsActiveAsSoonAsTheLiveListArrives) {
  FakeSocketPeer& peer = mount("reading-room-3");
  sendLobby(peer, {lobbyRoom("reading-room", 2, false, true), lobbyRoom("reading-room-2", 0),
                   lobbyRoom("reading-room-3", 0)});
  EXPECT_EQ(active(), "reading-room-3");
  sendLobby(peer, {lobbyRoom("reading-room", 3, false, true), lobbyRoom("reading-room-2", 0),
                   lobbyRoom("reading-room-3", 0)});
  EXPECT_EQ(active(), "reading-room-3") << "the previously active place keeps the focus";
}

TEST_F(LobbyTest, KeysAndWheelStepOverFullPlaces) {
  FakeSocketPeer& peer = mount();
  // The full place sits between two free ones, so a step in either direction has to pass over it.
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 18, true),
                   lobbyRoom("reading-room-3", 0)});
  EXPECT_EQ(fake.dom.getAttribute(portal("reading-room-2"), "tabindex"), "-1") << "a full portal is not reachable";
  fake.user.press("ArrowRight");
  EXPECT_EQ(active(), "reading-room-3") << "the middle one is full";
  EXPECT_EQ(fake.dom.activeElement(), portal("reading-room-3"));
  EXPECT_TRUE(fake.dom.hasClass(query(".lobby"), "lobby--focus-moving"));
  // Sent while the move is still running. There is no free place further right, so stepIndex()
  // gives no result.
  fake.user.press("ArrowRight");
  EXPECT_EQ(active(), "reading-room-3") << "at the end nothing happens";
  fake.loop.advance(460);
  EXPECT_FALSE(fake.dom.hasClass(query(".lobby"), "lobby--focus-moving"));

  // One event of -30 is too little for a step. The second brings the sum to -60 and moves back
  // past the full place.
  EXPECT_FALSE(fake.user.wheel(query(".lobby"), 0, -30)) << "the page does not scroll";
  EXPECT_EQ(active(), "reading-room-3");
  fake.user.wheel(query(".lobby"), 0, -30);
  EXPECT_EQ(active(), "reading-room");
  fake.loop.advance(100);
  // Large enough for a step on its own, but it comes only 100 ms after the last one.
  fake.user.wheel(query(".lobby"), 0, 120);
  EXPECT_EQ(active(), "reading-room") << "a second flick within 460 ms moves nothing";
}

// Follows one portal through the three meanings of a click: focus it, remember the click during
// the move, and enter when the move ends.
TEST_F(LobbyTest, AClickFocusesAnotherPortalAndEntersTheActiveOne) {
  FakeSocketPeer& peer = mount();
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 0),
                   lobbyRoom("reading-room-3", 0)});
  fake.user.click(portal("reading-room-2"));
  EXPECT_EQ(active(), "reading-room-2");
  EXPECT_TRUE(entered.empty());
  fake.user.click(portal("reading-room-2"));  // during the focus move: remembered
  EXPECT_TRUE(entered.empty());
  // The end of the move replays the remembered click, so the entry starts without another one.
  fake.loop.advance(460);
  EXPECT_TRUE(fake.dom.hasClass(query(".lobby"), "lobby--entering-plain"));
  EXPECT_TRUE(fake.dom.hasClass(portal("reading-room-2"), "portal--departing"));
  EXPECT_EQ(sentTypes(peer).back(), "hello") << "the room is prepared during the entry";
  // The plain entry without a view takes 180 ms, checked here one millisecond before and exactly
  // at the end.
  fake.loop.advance(179);
  EXPECT_TRUE(entered.empty());
  fake.loop.advance(1);
  EXPECT_EQ(entered, (std::vector<std::string>{"reading-room-2"}));
  // m_entering is still set, so this click starts no second timer.
  fake.user.click(portal("reading-room-2"));
  fake.loop.advance(500);
  EXPECT_EQ(entered.size(), 1u) << "one entry at a time";
}

// The refused list also carries a new count for a known place. That count must not appear either,
// because the ids are checked before any portal is touched.
TEST_F(LobbyTest, AListNamingAPlaceWithoutPortalIsNotApplied) {
  FakeSocketPeer& peer = mount();
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 5)});
  Json stranger = lobbyRoom("elsewhere", 2);
  sendLobby(peer, {lobbyRoom("reading-room", 3, false, true), stranger});
  EXPECT_EQ(attr(".presence-recovery", "data-state"), "incompatible");
  EXPECT_EQ(text(".presence-recovery__title"), "This room needs a quick refresh");
  EXPECT_EQ(count("reading-room"), "Quiet for now") << "the list was not applied";
  EXPECT_EQ(attr(".lobby", "data-place-count"), "2");
}

// Covers both halves of countLine(): before a live list only the connection state is shown,
// afterwards the last count stays with a suffix.
TEST_F(LobbyTest, CountLinesFollowTheConnection) {
  FakeSocketPeer& peer = mount();
  // Dropped before any list arrived, so there is no count to keep.
  peer.drop(1006);
  fake.loop.advance(9000);
  EXPECT_EQ(presence->status().phase, presence::ConnectivityPhase::Unavailable);
  EXPECT_EQ(count("reading-room"), "Can’t update right now");
  EXPECT_EQ(text(".presence-recovery__title"), "Can’t update the room right now");
  EXPECT_FALSE(attr(".presence-recovery", "hidden"));
  EXPECT_FALSE(query(".presence-recovery__action--quiet")) << "no way back from the lobby";

  // Leaves the client time to open another socket, which is then accepted and authenticated by
  // hand.
  fake.loop.advance(60000);
  FakeSocketPeer& next = fake.sockets.last();
  next.accept();
  next.deliver(writeJson(Json{{"t", "authenticated"}, {"connectionId", "c2"}, {"account", provider->account}}));
  sendLobby(next, {lobbyRoom("reading-room", 2, false, true)});
  EXPECT_EQ(count("reading-room"), "2 people here");
  EXPECT_TRUE(attr(".presence-recovery", "hidden"));
  // The count of 2 comes from the last live list and survives the drop.
  next.drop(1006);
  EXPECT_EQ(count("reading-room"), "2 people here · Updating…");
}

TEST_F(LobbyTest, ARoomWithoutManifestHasNoPortal) {
  // The second place points to a room whose manifest cannot be loaded. The lobby is still built,
  // with a portal only for the place that has one.
  fake.http.respond("GET", "/rooms/other/room.json", {404, ""});
  FakeSocketPeer& peer = mount(std::nullopt, {{"reading-room", "reading-room", "Quiet Vale"}, {"far", "other", "Far"}});
  (void)peer;
  EXPECT_FALSE(portal("far"));
  EXPECT_TRUE(portal("reading-room"));
}

// A place name is passed as a text child, so markup in it must show as plain characters and create
// no element.
TEST_F(LobbyTest, OutsideTextStaysText) {
  FakeSocketPeer& peer = mount(std::nullopt, {{"reading-room", "reading-room", "<b>Vale</b>"}});
  (void)peer;
  EXPECT_FALSE(fake.dom.querySelector(portal("reading-room"), "b"));
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(portal("reading-room"), ".portal__name")), "<b>Vale</b>");
}

// Destroys the lobby in its busiest state, then lets time pass and sends another list, to show
// that no timer, listener or handler still reaches its nodes.
TEST_F(LobbyTest, DestroyingLeavesNothingBehind) {
  std::size_t listenersBefore = fake.dom.listenerCount();
  // Collected before counting, so nodes that are already unused do not raise the baseline.
  fake.dom.collectGarbage();
  std::size_t nodesBefore = fake.dom.liveNodeCount();
  FakeSocketPeer& peer = mount();
  sendLobby(peer, {lobbyRoom("reading-room", 0, false, true), lobbyRoom("reading-room-2", 0)});
  fake.user.press("ArrowRight");  // a focus move and an arriving glow are running
  lobby.reset();
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
  EXPECT_EQ(fake.dom.listenerCount(), listenersBefore);
  // Passes the ends of both the 460 ms focus move and the 1100 ms glow, whose timers were cleared
  // with the lobby.
  fake.loop.advance(2000);
  sendLobby(peer, {lobbyRoom("reading-room", 4, false, true)});  // the old handlers are inert
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore) << "every node the lobby built is released";
  // Would rise if late code used a node that was already released.
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
  EXPECT_FALSE(query(".lobby"));
}

// The manifest request is held open, so the abort comes while loading is pending. The callback
// must then stay silent and the stage empty.
TEST_F(LobbyTest, ACancelledBuildNeverMounts) {
  fake.http.clearScript();
  fake.http.hold("GET", "/rooms/reading-room/room.json");
  presence->connect();
  LobbyRequest request;
  request.stage = stage;
  request.places = fallbackPlaces();
  request.presence = presence.get();
  request.signal = controller.signal();
  bool built = false;
  mountLobby(fake.platform(), std::move(request), [&](std::unique_ptr<Screen>) { built = true; });
  controller.abort();
  fake.loop.advance(1000);
  EXPECT_FALSE(built);
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
}

}  // namespace
}  // namespace lanternby::testing
