// The fixture of the presence client tests: a fake window, a session manager over a scripted
// provider, the client, and a log of every event the client hands to its screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/platform/fake/fake_platform.h"
#include "presence_client.h"

namespace lanternby::presence::testing {

using lanternby::testing::ScriptedSessionProvider;

// Runs a real client and session manager against a fake platform, so tests decide when tasks run,
// time passes and the service answers. A test usually calls connect(), then enterRoom() and
// sitDown(), which pair a client call with the service's JSON reply on the fake socket. The client
// turns those replies into handler calls, and the handlers append short texts to events for the
// test to compare. What the client sent is read back from the socket peer as parsed JSON.
inline constexpr char kMe[] = "0b6c3c5e-0000-4000-8000-000000000001";

// The name follows from the id: kMe becomes "Wren" and other ids "Ash", so a test that needs two
// distinct strangers must tell them apart by id.
inline Json occupant(const std::string& id, const std::string& seat, const std::string& presence = "here",
                     const std::string& kind = "work") {
  return Json{{"id", id},
              {"name", id == kMe ? "Wren" : "Ash"},
              {"seatId", seat},
              {"since", 1000},
              {"activity", {{"kind", kind}, {"source", "manual"}}},
              {"presence", presence}};
}

// The type is written last, so it replaces a "t" already present in members. With no members,
// frame("lobby") yields an object holding just "t".
inline std::string frame(const char* type, Json members = Json::object()) {
  members["t"] = type;
  return writeJson(members);
}

inline std::string welcome(std::vector<Json> occupants = {}, double serverTime = 1772625700000.0) {
  return frame("welcome", {{"occupants", occupants}, {"you", kMe}, {"serverTime", serverTime}});
}

inline Activity reading(std::string detail = "Dune") {
  return Activity{ActivityKind::Read, ActivitySource::Manual, std::move(detail), "", false};
}

class PresenceClientTest : public ::testing::Test {
 protected:
  PresenceClientTest() { build(); }

  // Can be called again to start afresh on the same fake platform. The client is released before
  // the session manager because it holds a reference to it; events and statuses keep their earlier
  // entries.
  void build() {
    client.reset();
    auth.reset();
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    // The raw pointer is taken before ownership moves into the session manager. It stays usable as
    // long as that manager lives, and a further build() replaces it.
    provider = scripted.get();
    provider->account = Json{{"id", kMe}, {"status", "active"}, {"displayName", "Wren"}};
    ServiceSettings settings;
    settings.builtInApiOrigin = "https://built-in.test";
    settings.builtInPresenceUrl = "wss://built-in.test/presence";
    auth = std::make_unique<AuthSessionManager>(fake.platform(), settings, std::move(scripted));
    client = std::make_unique<PresenceClient>(fake.platform(), *auth);
    client->on(recordingHandlers());
  }

  PresenceHandlers recordingHandlers() {
    PresenceHandlers h;
    h.welcome = [this](const std::vector<Occupant>& occupants, const std::string& you, const std::vector<std::string>&,
                       const Cooldowns&, double) { log("welcome " + std::to_string(occupants.size()) + " " + you); };
    h.hiddenSeats = [this](const std::vector<std::string>& seats) {
      log("hidden-seats " + std::to_string(seats.size()));
    };
    h.sat = [this](const Occupant& o) { log("sat " + o.id + " " + o.seatId); };
    h.updated = [this](const Occupant& o) { log("updated " + o.id); };
    h.youSat = [this](const Occupant& o) { log("you-sat " + o.seatId); };
    h.moved = [this](const std::string& id, const std::string& seat) { log("moved " + id + " " + seat); };
    h.youMoved = [this](const std::string& seat, TimeWindow window) {
      lastWindow = window;
      log("you-moved " + seat);
    };
    // The cast drops the fraction, so 1500.7 is logged as "1500" where to_string on the double
    // would give "1500.700000".
    h.moveThrottled = [this](double until) { log("move-throttled " + std::to_string(static_cast<long long>(until))); };
    h.seatTaken = [this](const std::string& seat) { log("seat-taken " + seat); };
    h.left = [this](const std::string& id, const std::optional<std::string>& reason) {
      log("left " + id + " " + reason.value_or("-"));
    };
    h.activity = [this](const std::string& id, const Activity&) { log("activity " + id); };
    h.presence = [this](const std::string& id, PresenceState state) {
      log("presence " + id + " " + std::string(presenceStateName(state)));
    };
    h.watching = [this](const std::string& id, const std::optional<Watching>& w) {
      log("watching " + id + (w ? " open" : " closed"));
    };
    h.doorway = [this](const std::vector<DoorwayPerson>& people) { log("doorway " + std::to_string(people.size())); };
    h.reacted = [this](const incoming::Reacted& r) { log("reacted " + r.kind); };
    h.reactThrottled = [this](const std::optional<std::string>&, const std::string& kind, TimeWindow) {
      log("react-throttled " + kind);
    };
    h.roomMessage = [this](const incoming::RoomMessage& m) { log("room-message " + m.text); };
    h.roomMessageThrottled = [this](TimeWindow) { log("room-message-throttled"); };
    h.roomMessageRejected = [this](const std::string& reason) { log("room-message-rejected " + reason); };
    h.serverError = [this](const incoming::ServerError& e) { log("server-error " + e.reason); };
    h.lobby = [this](const std::vector<LobbyRoom>& rooms) { log("lobby " + std::to_string(rooms.size())); };
    h.conversationsChanged = [this] { log("conversations-changed"); };
    h.connection = [this](bool up) { log(up ? "connection up" : "connection down"); };
    // Statuses go to their own list, so comparisons of events are not disturbed by connectivity
    // changes.
    h.status = [this](const ConnectivityStatus& status) { statuses.push_back(status); };
    h.accountBanned = [this](const incoming::AccountBanned&) { log("account-banned"); };
    h.accountDeleted = [this] { log("account-deleted"); };
    return h;
  }

  void log(std::string entry) { events.push_back(std::move(entry)); }

  // Connects, opens the socket and answers "authenticated" with the given account status.
  FakeSocketPeer& connect(const std::string& status = "active") {
    client->connect();
    // Opening goes through queued tasks, so they must run before last() can return the new socket.
    fake.loop.runTasks();
    FakeSocketPeer& peer = fake.sockets.last();
    peer.accept();
    authenticate(peer, status);
    return peer;
  }
  void authenticate(FakeSocketPeer& peer, const std::string& status = "active") {
    // The id comes from the number of sockets opened so far: "conn-1" for the first, "conn-2"
    // after one reconnect.
    peer.deliver(frame("authenticated", {{"connectionId", "conn-" + std::to_string(fake.sockets.count())},
                                         {"account", {{"id", kMe}, {"status", status}, {"displayName", "Wren"}}}}));
  }
  // Drops the connection and lets the back-off run until the next socket opens and authenticates.
  FakeSocketPeer& reconnect(FakeSocketPeer& peer) {
    // Counted before the drop, so the wait below ends on a newly opened socket and not on the old
    // one. Code 1006 is WebSocket's abnormal closure, reported when no close frame was received.
    std::size_t before = fake.sockets.count();
    peer.drop(1006);
    EXPECT_TRUE(waitForSocket(before + 1)) << "a new connection was opened";
    FakeSocketPeer& next = fake.sockets.last();
    next.accept();
    authenticate(next);
    return next;
  }

  // Moves time in small steps until the client has opened `count` sockets (at most 20 s).
  bool waitForSocket(std::size_t count) {
    // Small steps stop soon after the socket opens, where one long jump could also fire later
    // timers. A back-off of 250 ms ends on the third step, at 300 ms.
    for (int step = 0; step < 200 && fake.sockets.count() < count; ++step) fake.loop.advance(100);
    return fake.sockets.count() >= count;
  }

  // The "t" of every frame the client sent on this socket.
  static std::vector<std::string> sentTypes(const FakeSocketPeer& peer) {
    std::vector<std::string> types;
    for (const std::string& text : peer.sent()) types.push_back(jsonText(*parseJson(text), "t").value_or("?"));
    return types;
  }
  static Json sent(const FakeSocketPeer& peer, std::size_t index) { return *parseJson(peer.sent().at(index)); }
  static Json lastSent(const FakeSocketPeer& peer) { return *parseJson(peer.sent().back()); }

  // Joins a room and answers its "welcome"; optionally sits and confirms the seat.
  void enterRoom(FakeSocketPeer& peer, const std::string& room = "reading-room") {
    client->joinRoom(room);
    peer.deliver(welcome());
  }
  void sitDown(FakeSocketPeer& peer, const std::string& seat, PresenceState presence = PresenceState::Here) {
    // The intent goes out first and the reply then confirms the same seat with the matching "read"
    // activity. presence shapes the reply alone; the client's own setPresence() is not called.
    client->sit(seat, reading());
    peer.deliver(
        frame("you-sat", {{"occupant", occupant(kMe, seat, std::string(presenceStateName(presence)), "read")}}));
  }

  // Declared before auth and client, so it is destroyed after them; both were built on its
  // platform.
  FakePlatform fake;
  ScriptedSessionProvider* provider = nullptr;
  std::unique_ptr<AuthSessionManager> auth;
  std::unique_ptr<PresenceClient> client;
  std::vector<std::string> events;
  std::vector<ConnectivityStatus> statuses;
  TimeWindow lastWindow;
};

}  // namespace lanternby::presence::testing
