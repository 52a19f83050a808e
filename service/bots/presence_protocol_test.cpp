// The presence channel end to end: real WebSocket frames to a running lanternby-service, with
// people signed in over the real HTTP exchange.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/bots/service_session.h"
#include "service/net/blocking_http_client.h"
#include "service/testing/service_process.h"
#include "service/testing/websocket_client.h"

// POSIX leaves this declaration to the program; startBots() passes it on so the bots inherit the
// test's environment.
extern char** environ;

namespace lanternby::bots {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ServiceProcess;
using testing::WebSocketClient;

// A signed-in account with the key it signed in with. When sign-in fails, session and id keep
// their empty defaults.
struct Person {
  std::unique_ptr<Installation> key = std::make_unique<Installation>();
  Session session;
  std::string id;
};

// One presence connection, read frame by frame.
class Connection {
 public:
  explicit Connection(std::unique_ptr<WebSocketClient> client) : m_client(std::move(client)) {}

  void send(const Json& frame) { m_client->sendText(frame.dump()); }

  // Reads until a frame of that type arrives; what came before is kept in skipped().
  Json expect(const std::string& type, std::chrono::milliseconds timeout = 5s) {
    // One deadline covers the whole search, so a stream of other frames cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto text = m_client->receiveText(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!text) break;
      // Parsing without exceptions turns malformed text into a discarded value, which is no object
      // and therefore lands among the skipped frames.
      Json frame = Json::parse(*text, nullptr, false);
      if (frame.is_object() && frame.value("t", "") == type) return frame;
      m_skipped.push_back(frame);
    }
    // Records a failure without ending the test. The empty object lets the caller go on: a lookup
    // with [] gives null, so its comparison fails too instead of crashing.
    ADD_FAILURE() << "no \"" << type << "\" within " << timeout.count() << " ms";
    return Json::object();
  }

  // Everything that arrives within the time.
  std::vector<Json> collect(std::chrono::milliseconds during) {
    std::vector<Json> frames;
    auto deadline = std::chrono::steady_clock::now() + during;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The time left is cut to whole milliseconds, so less than one counts as none and ends the
      // loop.
      if (left.count() <= 0) break;
      auto text = m_client->receiveText(left);
      // A receive that brings nothing ends the collection as well, even if some time is left.
      if (!text) break;
      frames.push_back(Json::parse(*text, nullptr, false));
    }
    return frames;
  }

  bool waitClosed(std::chrono::milliseconds timeout = 5s) { return m_client->waitClosed(timeout).has_value(); }
  void close() { m_client->close(); }
  const std::vector<Json>& skipped() const { return m_skipped; }
  // Set by the fixture's connect() from the authenticated frame; empty if that frame carried none.
  std::string connectionId;

 private:
  std::unique_ptr<WebSocketClient> m_client;
  std::vector<Json> m_skipped;
};

// Gives one entry per frame, in order, with "?" for a frame that is no object or has no type, so
// the result lines up with the input and prints well in failure messages.
std::vector<std::string> typesOf(const std::vector<Json>& frames) {
  std::vector<std::string> types;
  for (auto& frame : frames) types.push_back(frame.is_object() ? frame.value("t", "?") : "?");
  return types;
}

bool contains(const std::vector<std::string>& types, const std::string& type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

Json work(const std::string& detail = "") {
  Json activity = {{"kind", "work"}, {"source", "manual"}};
  // The key is left out rather than sent empty, so work() is an activity without any detail.
  if (!detail.empty()) activity["detail"] = detail;
  return activity;
}

// Starts a service process for every test, since gtest builds a new fixture each time. A test goes
// through signUp(), connect(), enter() and then sit(), because each step needs what the one before
// it set up: a token, an authenticated connection, a place.
class PresenceProtocolTest : public ::testing::Test {
 protected:
  // Extra `serve` arguments for this fixture's service.
  virtual std::vector<std::string> serveArguments() const { return {}; }

  // Reads serveArguments() here and not in a constructor, where a derived fixture's override would
  // not be called yet. If the service does not start, the fatal assertion keeps the test body from
  // running.
  void SetUp() override {
    std::string why;
    ServiceProcess::Options options;
    options.extraArgs = serveArguments();
    m_service = ServiceProcess::start(options, why);
    ASSERT_TRUE(m_service) << why;
    m_address = {m_service->host(), m_service->port()};
  }

  // Signs in with a fresh key, then saves the profile with the token just received. A failed
  // sign-in returns at once, as there is no token to go on with; a failed profile is recorded but
  // the session is still returned.
  Person signUp(const std::string& name) {
    Person person;
    auto session = signIn(m_address, *person.key);
    EXPECT_TRUE(session) << (session ? "" : session.error().code);
    if (!session) return person;
    auto account = saveProfile(m_address, session->accessToken, name, "Porto", "pt");
    EXPECT_TRUE(account) << (account ? "" : account.error().code);
    person.session = *session;
    person.id = session->account.value("id", "");
    return person;
  }

  // Returns null only when the WebSocket does not open, which is why tests assert the pointer
  // before using it. Authentication goes first on the new socket, and a refusal shows up as failed
  // expectations on a connection that is still returned.
  std::unique_ptr<Connection> connect(const Person& person) {
    std::string why;
    auto client = WebSocketClient::connect(m_address.port, why);
    EXPECT_TRUE(client) << "the WebSocket did not open: " << why;
    if (!client) return nullptr;
    auto connection = std::make_unique<Connection>(std::move(client));
    connection->send({{"t", "authenticate"},
                      {"accessToken", person.session.accessToken},
                      {"clientVersion", "0.1.10"},
                      {"protocolVersion", 1}});
    Json authenticated = connection->expect("authenticated");
    EXPECT_EQ(authenticated["account"]["status"], "active");
    connection->connectionId = authenticated.value("connectionId", "");
    return connection;
  }

  // Reads the doorway frame as well as the welcome, so that a later expect("doorway") on this
  // connection finds a newer one. The welcome is returned because it holds the snapshot of
  // occupants, hidden seats and cooldowns.
  Json enter(Connection& connection, const std::string& place = "reading-room") {
    connection.send({{"t", "hello"}, {"roomId", place}, {"zone", "Europe/Lisbon"}});
    Json welcome = connection.expect("welcome");
    connection.expect("doorway");
    return welcome;
  }

  // For a seat that should be granted: it waits for you-sat. Tests that expect a refusal send the
  // frame themselves.
  Json sit(Connection& connection, const std::string& seat, const std::string& detail = "") {
    connection.send({{"t", "sit"}, {"seatId", seat}, {"activity", work(detail)}, {"presence", "here"}});
    return connection.expect("you-sat");
  }

  // Returns the HTTP status, or 0 when no response came. Callers divide by 100 to accept any
  // success: 204 / 100 is 2, while 0 and 404 give 0 and 4.
  int call(const std::string& method, const std::string& path, const Person& person) {
    net::ClientRequest request;
    request.method = method;
    request.url = m_service->url(path);
    request.headers.emplace_back("authorization", "Bearer " + person.session.accessToken);
    auto response = net::sendRequest(request);
    return response ? response->status : 0;
  }

  // `lanternby-service admin --data <this service's data> words…`; its exit status.
  int admin(std::vector<std::string> words) const {
    // The command runs as its own process and reaches the running service through the data
    // directory they share.
    std::vector<std::string> args{"admin", "--data", m_service->dataDir().string()};
    args.insert(args.end(), words.begin(), words.end());
    return testing::runServiceCommand(args).status;
  }

  std::unique_ptr<ServiceProcess> m_service;
  ServiceAddress m_address;
};

TEST_F(PresenceProtocolTest, TwoPeopleSeeEachOtherSitAndStand) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  enter(*b);

  Json own = sit(*a, "tl3", "the report http://example.com");
  EXPECT_EQ(own["occupant"]["you"], true);
  EXPECT_EQ(own["occupant"]["activity"]["detail"], "the report") << "cleaned before it is shown";
  Json sat = b->expect("sat");
  EXPECT_EQ(sat["occupant"]["id"], ann.id);
  EXPECT_EQ(sat["occupant"]["name"], "Ann");
  EXPECT_EQ(sat["occupant"]["seatId"], "tl3");
  EXPECT_EQ(sat["occupant"]["place"], "Porto");
  EXPECT_EQ(sat["occupant"]["origin"], "pt");

  sit(*b, "tr1");
  EXPECT_EQ(a->expect("sat")["occupant"]["id"], bob.id);
  // Ann still holds tl3, so Bob's request must be answered with seat-taken although he already has
  // a seat of his own.
  b->send({{"t", "sit"}, {"seatId", "tl3"}, {"activity", work()}, {"presence", "here"}});
  EXPECT_EQ(b->expect("seat-taken")["seatId"], "tl3");

  a->send({{"t", "stand"}});
  // The one who stands gets stood, while the others in the room get left with the reason.
  EXPECT_EQ(a->expect("stood")["roomId"], "reading-room");
  Json left = b->expect("left");
  EXPECT_EQ(left["id"], ann.id);
  EXPECT_EQ(left["reason"], "stood");
}

TEST_F(PresenceProtocolTest, ThreePeopleShareTheRoom) {
  Person ann = signUp("Ann"), bob = signUp("Bob"), cy = signUp("Cy");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  sit(*a, "w1");
  enter(*b);
  sit(*b, "w2");
  // Takes Bob's arrival out of Ann's queue, so that her next sat further down is Cy's.
  a->expect("sat");

  // A late arrival gets both in its welcome and stands at the door until it sits.
  auto c = connect(cy);
  ASSERT_TRUE(c);
  c->send({{"t", "hello"}, {"roomId", "reading-room"}, {"zone", "Asia/Tokyo"}});
  Json welcome = c->expect("welcome");
  EXPECT_EQ(welcome["you"], cy.id);
  ASSERT_EQ(welcome["occupants"].size(), 2u);
  Json door = c->expect("doorway");
  ASSERT_EQ(door["people"].size(), 1u);
  EXPECT_EQ(door["people"][0]["id"], cy.id);
  // Ann may first get a doorway with nobody in it, from Bob leaving the door for his seat. The
  // loop passes over those, and stops on the empty object that a timeout returns.
  Json seenByAnn = a->expect("doorway");
  while (!seenByAnn.empty() && seenByAnn["people"].empty()) seenByAnn = a->expect("doorway");  // bob sitting down
  ASSERT_EQ(seenByAnn["people"].size(), 1u);
  EXPECT_EQ(seenByAnn["people"][0]["name"], "Cy");

  sit(*c, "nk");
  for (auto* other : {a.get(), b.get()}) EXPECT_EQ(other->expect("sat")["occupant"]["zone"], "Asia/Tokyo");

  a->send({{"t", "room-message"}, {"text", "  morning, all  "}});
  // Filled from the first window's copy and then compared with the other two, sender included.
  std::string id;
  for (auto* each : {a.get(), b.get(), c.get()}) {
    Json message = each->expect("room-message");
    EXPECT_EQ(message["text"], "morning, all");
    EXPECT_EQ(message["fromId"], ann.id);
    if (id.empty()) id = message.value("id", "");
    EXPECT_EQ(message["id"], id) << "one message, one id";
  }

  // All three see the reaction, but only Bob's own copy carries the cooldown, which lasts 60,000
  // ms from its start.
  b->send({{"t", "react"}, {"to", cy.id}, {"kind", "love"}});
  Json echo = b->expect("reacted");
  ASSERT_TRUE(echo.contains("cooldown"));
  EXPECT_EQ(echo["cooldown"]["until"].get<long long>() - echo["cooldown"]["startedAt"].get<long long>(), 60'000);
  for (auto* each : {a.get(), c.get()}) {
    Json reacted = each->expect("reacted");
    EXPECT_EQ(reacted["to"], cy.id);
    EXPECT_FALSE(reacted.contains("cooldown"));
  }

  c->send({{"t", "activity"}, {"activity", {{"kind", "read"}, {"source", "manual"}, {"detail", "Dune"}}}});
  for (auto* each : {a.get(), b.get(), c.get()}) EXPECT_EQ(each->expect("activity")["activity"]["detail"], "Dune");
}

// Both windows belong to Ann, so the one that did not act must follow along: it sees her sit as a
// sat marked as her own.
TEST_F(PresenceProtocolTest, TwoWindowsOfOneAccountBothSeeEverything) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto room = connect(ann), pill = connect(ann), b = connect(bob);
  ASSERT_TRUE(room && pill && b);
  enter(*room);
  enter(*pill);
  enter(*b);
  sit(*room, "dl");
  Json copy = pill->expect("sat");
  EXPECT_EQ(copy["occupant"]["you"], true);
  sit(*b, "dr");
  EXPECT_EQ(pill->expect("sat")["occupant"]["id"], bob.id);
  // The pill's stand on quit frees the seat the room window took.
  pill->send({{"t", "stand"}});
  // The window that asked gets stood; Ann's other window learns of it through the same left frame
  // as Bob.
  pill->expect("stood");
  EXPECT_EQ(b->expect("left")["id"], ann.id);
  EXPECT_EQ(room->expect("left")["id"], ann.id);
}

TEST_F(PresenceProtocolTest, AReconnectionWithinTheGraceReturnsToTheSeatUnseen) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  Json seated = sit(*a, "e1");
  // Bob enters after Ann has sat down, so a sat in his queue later could only come from her
  // reconnection.
  enter(*b);

  a->close();
  a.reset();
  auto back = connect(ann);
  ASSERT_TRUE(back);
  Json welcome = enter(*back);
  ASSERT_EQ(welcome["occupants"].size(), 1u);
  EXPECT_EQ(welcome["occupants"][0]["you"], true) << "a held seat is in the new connection's welcome";
  Json again = sit(*back, "e1");
  // An equal start time shows that she resumed the old sitting and did not begin a new one.
  EXPECT_EQ(again["occupant"]["since"], seated["occupant"]["since"]);
  // Absence can only be shown by waiting, so Bob listens for 1.5 s and neither frame may turn up.
  auto seen = typesOf(b->collect(1500ms));
  EXPECT_FALSE(contains(seen, "left")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(contains(seen, "sat")) << ::testing::PrintToString(seen);
}

// A seat waits 1.5 s for its owner here instead of a minute.
class ShortGraceTest : public PresenceProtocolTest {
 protected:
  std::vector<std::string> serveArguments() const override { return {"--seat-grace-ms", "1500"}; }
};

TEST_F(ShortGraceTest, AfterTheGraceTheSeatIsFreed) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  sit(*a, "e2");
  enter(*b);
  a->close();
  a.reset();
  auto closedAt = std::chrono::steady_clock::now();
  Json left = b->expect("left", 10s);
  // The limit is 100 ms below the grace of 1,500 ms because closedAt is taken after the close,
  // when the service may already have begun counting.
  EXPECT_GE(std::chrono::steady_clock::now() - closedAt, 1400ms) << "not before the grace";
  EXPECT_EQ(left["id"], ann.id);
  EXPECT_EQ(left["reason"], "disconnected");
  auto late = connect(ann);
  ASSERT_TRUE(late);
  // Ann is in the room again but not seated, and her old seat is no longer kept, so nobody is
  // listed.
  EXPECT_EQ(enter(*late)["occupants"], Json::array());
}

TEST_F(PresenceProtocolTest, AHandOffKeepsEveryoneSeated) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  sit(*a, "tl1");
  enter(*b);

  // The delay given on the command line comes back in each client's frame as retryAfterMs, here 0,
  // meaning they may reconnect at once.
  ASSERT_EQ(admin({"handoff", "--retry-after-ms", "0"}), 0);
  EXPECT_EQ(a->expect("server-handoff")["retryAfterMs"], 0);
  EXPECT_EQ(b->expect("server-handoff")["retryAfterMs"], 0);
  // As the client does: a new connection replays, then the old one closes.
  auto next = connect(ann);
  ASSERT_TRUE(next);
  enter(*next);
  // Sitting down again before the old connection closes leaves no moment without a connection for
  // the seat, so Bob must notice nothing.
  sit(*next, "tl1");
  a->close();
  auto seen = typesOf(b->collect(1500ms));
  EXPECT_FALSE(contains(seen, "left")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(contains(seen, "sat"));
}

// A SIGTERM must first tell clients to move on and then close their connections, in that order,
// before the process ends with status 0.
TEST_F(PresenceProtocolTest, StoppingTheServiceHandsEveryoneOff) {
  Person ann = signUp("Ann");
  auto a = connect(ann);
  ASSERT_TRUE(a);
  enter(*a);
  ::kill(m_service->pid(), SIGTERM);
  a->expect("server-handoff");
  EXPECT_TRUE(a->waitClosed(3s));
  EXPECT_EQ(m_service->stop(SIGTERM, 10s), 0);  // ends by itself; its speed is a benchmark's business
}

TEST_F(PresenceProtocolTest, BlocksHidePeopleBothWays) {
  Person ann = signUp("Ann"), bob = signUp("Bob"), cy = signUp("Cy");
  auto a = connect(ann), b = connect(bob), c = connect(cy);
  ASSERT_TRUE(a && b && c);
  for (auto* each : {a.get(), b.get(), c.get()}) enter(*each);
  sit(*a, "tl2");
  sit(*b, "tr2");
  // Ann reads Bob's arrival and Cy reads both, which leaves their queues clear of sat frames
  // before the block.
  a->expect("sat");
  c->expect("sat");
  c->expect("sat");

  // Only Ann blocks, yet the effect must be mutual, so the loop below checks both sides.
  EXPECT_EQ(call("PUT", "/v1/me/blocks/" + bob.id, ann) / 100, 2);
  // Each viewer loses the other person and gets that person's seat as hidden: Ann is told tr2, Bob
  // tl2. The seat stays known as occupied without saying by whom.
  for (auto [viewer, other, seat] : {std::tuple{a.get(), bob.id, "tr2"}, std::tuple{b.get(), ann.id, "tl2"}}) {
    Json left = viewer->expect("left");
    EXPECT_EQ(left["id"], other);
    EXPECT_EQ(left["reason"], "blocked");
    EXPECT_EQ(viewer->expect("hidden-seats")["hiddenSeats"], Json::array({seat}));
  }
  // Bob's words no longer reach ann; cy still hears both.
  b->send({{"t", "room-message"}, {"text", "hello?"}});
  // Bob's echo and Cy's copy prove that the message went out, so Ann's silence afterwards is not
  // mere delay.
  b->expect("room-message");
  c->expect("room-message");
  EXPECT_FALSE(contains(typesOf(a->collect(800ms)), "room-message"));
  // A fresh snapshot leaves them out too.
  a->send({{"t", "hello"}, {"roomId", "reading-room"}});
  Json welcome = a->expect("welcome");
  for (auto& occupant : welcome["occupants"]) EXPECT_NE(occupant["id"], bob.id);
  EXPECT_EQ(welcome["hiddenSeats"], Json::array({"tr2"}));

  EXPECT_EQ(call("DELETE", "/v1/me/blocks/" + bob.id, ann) / 100, 2);
  // Lifting the block sends each side a full room-state; it lists two people, Ann and Bob, as Cy
  // never sat down.
  EXPECT_EQ(a->expect("room-state")["occupants"].size(), 2u);
  EXPECT_EQ(b->expect("room-state")["occupants"].size(), 2u);
}

TEST_F(PresenceProtocolTest, CooldownsAreTheServices) {
  Person ann = signUp("Ann"), bob = signUp("Bob");
  auto a = connect(ann), b = connect(bob);
  ASSERT_TRUE(a && b);
  enter(*a);
  sit(*a, "tl4");
  enter(*b);
  sit(*b, "tl5");

  a->send({{"t", "move"}, {"seatId", "cch"}});
  Json moved = a->expect("you-moved");
  // The window is compared as a difference of the service's own two timestamps, so the test needs
  // no clock in step with it.
  EXPECT_EQ(moved["nextMoveAt"].get<long long>() - moved["cooldownStartedAt"].get<long long>(), 30'000);
  EXPECT_EQ(b->expect("moved")["seatId"], "cch");
  // The refused move must report the end of the window already running; a new end would mean that
  // trying again prolongs the wait.
  a->send({{"t", "move"}, {"seatId", "nk"}});
  EXPECT_EQ(a->expect("move-throttled")["until"], moved["nextMoveAt"]);

  a->send({{"t", "room-message"}, {"text", "one"}});
  a->expect("room-message");
  a->send({{"t", "room-message"}, {"text", "two"}});
  Json throttled = a->expect("room-message-throttled");
  EXPECT_EQ(throttled["until"].get<long long>() - throttled["startedAt"].get<long long>(), 5'000);
  // Sent right after the throttled message, the overlong text is still answered as invalid and not
  // as throttled, so the text is judged before the cooldown.
  a->send({{"t", "room-message"}, {"text", std::string(201, 'x')}});
  EXPECT_EQ(a->expect("room-message-rejected")["reason"], "invalid-message");

  // A null receiver addresses the whole room. The repeated gesture is refused until the same
  // moment that the first one's cooldown named.
  a->send({{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  Json greeting = a->expect("reacted");
  a->send({{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  Json refused = a->expect("react-throttled");
  EXPECT_EQ(refused["until"], greeting["cooldown"]["until"]);

  // A second window of the account learns the running windows from its welcome.
  auto second = connect(ann);
  ASSERT_TRUE(second);
  Json cooldowns = enter(*second)["cooldowns"];
  EXPECT_EQ(cooldowns["move"]["until"], moved["nextMoveAt"]);
  EXPECT_EQ(cooldowns["message"]["until"], throttled["until"]);
  ASSERT_EQ(cooldowns["reactions"].size(), 1u);
  EXPECT_TRUE(cooldowns["reactions"][0]["to"].is_null());
}

// The watcher never enters a place; watch-lobby alone brings it the list and its later updates.
// Rooms are checked by position, index 0 being reading-room and index 1 reading-room-2.
TEST_F(PresenceProtocolTest, LobbyCountsFollowTheSeats) {
  Person watcher = signUp("Wat"), ann = signUp("Ann");
  auto w = connect(watcher), a = connect(ann);
  ASSERT_TRUE(w && a);
  w->send({{"t", "watch-lobby"}});
  Json lobby = w->expect("lobby");
  ASSERT_EQ(lobby["rooms"].size(), 3u);
  EXPECT_EQ(lobby["rooms"][0]["id"], "reading-room");
  EXPECT_EQ(lobby["rooms"][0]["capacity"], 18);
  EXPECT_EQ(lobby["rooms"][0]["recommended"], true);
  EXPECT_EQ(lobby["rooms"][1]["name"], "Quiet Vale II");

  enter(*a, "reading-room-2");
  sit(*a, "nk");
  // The first update after Ann enters and sits already counts her, so entering without a seat
  // sends no separate one.
  Json update = w->expect("lobby", 3s);
  EXPECT_EQ(update["rooms"][1]["count"], 1);
  EXPECT_EQ(update["rooms"][0]["count"], 0);
  a->send({{"t", "stand"}});
  EXPECT_EQ(w->expect("lobby", 3s)["rooms"][1]["count"], 0);

  ASSERT_EQ(admin({"close-place", "reading-room-3"}), 0);
  Json closed = w->expect("lobby", 3s);
  // The closed place drops out of the list, from three rooms to two, and a hello to it is refused
  // with another room to try.
  EXPECT_EQ(closed["rooms"].size(), 2u);
  a->send({{"t", "hello"}, {"roomId", "reading-room-3"}});
  Json refused = a->expect("error");
  EXPECT_EQ(refused["reason"], "room-closed");
  EXPECT_EQ(refused["suggestedRoomId"], "reading-room");
}

// `lanternby-service bots --count 2` in that place, on a schedule run `speed` times faster; -1 when
// it cannot be started.
pid_t startBots(const std::string& serviceUrl, const std::string& place, int speed) {
  std::vector<std::string> arguments = {LANTERNBY_SERVICE_BINARY,
                                        "bots",
                                        "--count",
                                        "2",
                                        "--place",
                                        place,
                                        "--service",
                                        serviceUrl,
                                        "--assets",
                                        LANTERNBY_DATA_DIR,
                                        "--speed",
                                        std::to_string(speed)};
  // The pointers lead into the strings of arguments, so that vector must stay alive and unchanged
  // until the spawn. The closing null marks the end of the list for posix_spawn.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t bots = -1;
  // posix_spawn returns an error number instead of setting errno, so 0 is success. The caller has
  // to signal the process and wait for it.
  return posix_spawn(&bots, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? bots : -1;
}

TEST_F(PresenceProtocolTest, BotsBringTheRoomToLife) {
  Person watcher = signUp("Wat");
  auto w = connect(watcher);
  ASSERT_TRUE(w);
  // The watcher enters before the bots start; had they sat first, they would be in its welcome and
  // no sat frames would follow.
  enter(*w, "reading-room-2");

  // At speed 40 a scripted wait of 40 seconds takes one.
  pid_t bots = startBots(m_service->url(""), "reading-room-2", 40);
  ASSERT_GT(bots, 0);

  std::vector<std::string> names;
  // Each bot sits once here, so two sat frames give two names to compare.
  for (int i = 0; i < 2; ++i) {
    Json sat = w->expect("sat", 15s);
    names.push_back(sat["occupant"].value("name", ""));
    EXPECT_TRUE(sat["occupant"]["activity"].is_object());
  }
  EXPECT_NE(names[0], names[1]) << "each bot is its own person";

  // Stopped, they say bye and stand up.
  ::kill(bots, SIGTERM);
  int leftCount = 0;
  // One collection catches both the gestures and the departures, since separate expect() calls
  // would skip whichever came in between.
  auto frames = w->collect(4s);
  for (auto& frame : frames) {
    if (frame.value("t", "") == "left") ++leftCount;
  }
  EXPECT_EQ(leftCount, 2) << ::testing::PrintToString(typesOf(frames));
  EXPECT_TRUE(contains(typesOf(frames), "reacted")) << "a bye first";
  int status = 0;
  ::waitpid(bots, &status, 0);
  // Both checks are needed: a process killed by the signal has no exit status, so the bots must
  // catch SIGTERM and end by themselves with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// On a fast-forwarded schedule the bots also post room messages and send gestures, to the
// room and to one another.
TEST_F(PresenceProtocolTest, BotsTalkAndGestureOnTheirSchedule) {
  Person watcher = signUp("Wat");
  auto w = connect(watcher);
  ASSERT_TRUE(w);
  enter(*w, "reading-room-2");

  // Ten times the speed of the test above, because messages and gestures come later in the script
  // than sitting down.
  pid_t bots = startBots(m_service->url(""), "reading-room-2", 400);
  ASSERT_GT(bots, 0);

  bool spoke = false, gestured = false;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // Listening in slices of one second lets the loop end soon after both have been seen, instead of
  // using up the 30 seconds.
  while (!(spoke && gestured) && std::chrono::steady_clock::now() < deadline) {
    for (auto& frame : w->collect(1s)) {
      std::string type = frame.value("t", "");
      if (type == "room-message" && frame.value("fromId", "") != watcher.id && !frame.value("text", "").empty())
        spoke = true;
      // A bye belongs to leaving, so it does not count as a gesture made while staying.
      if (type == "reacted" && frame.value("kind", "") != "bye") gestured = true;
    }
  }
  ::kill(bots, SIGTERM);
  // Waiting for the bots reaps their process before the fixture, and the service they talk to,
  // goes away.
  int status = 0;
  ::waitpid(bots, &status, 0);
  EXPECT_TRUE(spoke) << "no room message from a bot";
  EXPECT_TRUE(gestured) << "no gesture from a bot";
}

}  // namespace
}  // namespace lanternby::bots
