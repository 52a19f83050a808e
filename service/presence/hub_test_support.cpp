/*
 * Drives a PresenceHub from tests without a network or a real clock: frames go in as JSON text,
 * and the hub's replies pile up in each client's sink until take parses them. The hub is built
 * over the fixture's own directory and clock, so a test sets the scene by editing those. A client
 * must be opened before it can send, and time moves only when the test moves it.
 */
#include "service/presence/hub_test_support.h"

namespace lanternby::presence::testing {

std::optional<SessionRecord> FakeDirectory::session(std::string_view token) {
  auto it = sessions.find(std::string(token));
  if (it == sessions.end()) return std::nullopt;
  return it->second;
}

std::optional<AccountRecord> FakeDirectory::account(std::string_view id) {
  auto it = accounts.find(std::string(id));
  if (it == accounts.end()) return std::nullopt;
  return it->second;
}

// Relations run both ways: the pair (a, b) gives b when asked for a, and a when asked for b. Two
// accounts that block each other are listed twice.
std::vector<std::string> FakeDirectory::blockRelations(std::string_view id) {
  std::vector<std::string> out;
  for (auto& [blocker, blocked] : blocks) {
    if (blocker == id) out.push_back(blocked);
    if (blocked == id) out.push_back(blocker);
  }
  return out;
}

// Adding a known id again replaces its name and status and keeps its other fields. The returned
// reference is there for setting those, and later additions to the map leave it valid.
AccountRecord& FakeDirectory::add(const std::string& id, const std::string& name, std::string status) {
  AccountRecord& record = accounts[id];
  record.id = id;
  record.status = std::move(status);
  record.displayName = name;
  return record;
}

namespace {

Catalogue smallCatalogue() {
  auto loaded = Catalogue::parse(
      R"({"overflowAt": 0.9, "places": [{"id": "p1", "roomId": "r", "name": "One"},
                                        {"id": "p2", "roomId": "r", "name": "Two"}]})",
      [](std::string_view) -> std::optional<std::string> {
        // The argument is ignored, so both places get the same three seats.
        return R"({"room": "r", "seats": [{"id": "a"}, {"id": "b"}, {"id": "c"}]})";
      });
  return *loaded.catalogue;
}

}  // namespace

HubTest::HubTest() : catalogue(smallCatalogue()) { makeHub(); }

// A second call replaces the hub. The new one has not been told of clients opened earlier, so they
// must be opened again.
void HubTest::makeHub(HubConfig config) { hub = std::make_unique<PresenceHub>(catalogue, directory, clock, config); }

Client& HubTest::open() {
  // A deque keeps references to earlier elements valid when it grows at the end, which the
  // returned clients and the sinks handed to the hub rely on.
  Client& client = clients.emplace_back();
  client.id = nextId++;
  hub->connected(client.id, client.sink);
  return client;
}

Client& HubTest::join(const std::string& accountId) {
  // An account or session the test has already prepared is left as it is. Joining twice gives a
  // second connection with the same token.
  if (!directory.accounts.count(accountId)) directory.add(accountId, "Name of " + accountId);
  std::string token = "token-" + accountId;
  if (!directory.sessions.count(token))
    directory.sessions[token] = {accountId, clock.now - 1000, clock.now + 3'600'000};
  Client& client = open();
  client.accountId = accountId;
  send(client, {{"t", "authenticate"}, {"accessToken", token}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}});
  return client;
}

void HubTest::send(Client& client, const Json& frame) { hub->received(client.id, frame.dump()); }
void HubTest::sendText(Client& client, std::string_view text) { hub->received(client.id, text); }
// As the transport does: the deferred doorway once the departure is handled.
void HubTest::close(Client& client) {
  hub->disconnected(client.id);
  hub->flushDeferred();
}

// The hello must come first, because a sit is refused until the connection is scoped to a room.
// The replies stay in the sink, unchecked.
void HubTest::seat(Client& client, const std::string& seatId, const std::string& placeId) {
  send(client, {{"t", "hello"}, {"roomId", placeId}, {"zone", "Europe/Lisbon"}});
  send(
      client,
      {{"t", "sit"}, {"seatId", seatId}, {"activity", {{"kind", "work"}, {"source", "manual"}}}, {"presence", "here"}});
}

std::vector<Json> HubTest::take(Client& client) {
  std::vector<Json> frames;
  for (; client.read < client.sink.sent.size(); ++client.read)
    frames.push_back(Json::parse(client.sink.sent[client.read], nullptr, false));
  return frames;
}

// Takes every new frame, so those of other types are gone for later calls. A wrong count does not
// stop the test: it goes on with the last match, or with null when there is none.
Json HubTest::takeOne(Client& client, const std::string& type) {
  auto frames = take(client);
  Json found;
  int count = 0;
  for (auto& frame : frames)
    if (frame.value("t", "") == type) {
      found = frame;
      ++count;
    }
  EXPECT_EQ(count, 1) << "expected one \"" << type << "\" among " << ::testing::PrintToString(types(frames));
  return found;
}

std::vector<std::string> HubTest::types(const std::vector<Json>& frames) {
  std::vector<std::string> out;
  for (auto& frame : frames) out.push_back(frame.value("t", "?"));
  return out;
}

// The result points into the given vector, which must outlive it.
const Json* HubTest::find(const std::vector<Json>& frames, const std::string& type) {
  for (auto& frame : frames)
    if (frame.value("t", "") == type) return &frame;
  return nullptr;
}

// Ticks once, after the whole jump, so deadlines passed on the way are met together at the final
// time.
void HubTest::advance(TimeMs ms) {
  clock.now += ms;
  hub->tick();
}

}  // namespace lanternby::presence::testing
