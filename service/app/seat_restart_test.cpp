// Seats across a restart of the service: what the stopped (or killed) process held waits for its
// owners in the next one. A returning client sends only "authenticate" and "hello", as the app
// does after its own restart or a reload, and finds itself seated.

#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kGrace = 6s;  // long enough for a restart under the sanitizers, short for a test

class SeatRestartFixture : public ServiceFixture {
 protected:
  std::vector<std::string> serveArgs() const override { return {"--seat-grace-ms", "6000"}; }

  std::unique_ptr<WebSocketClient> enter(ServiceProcess& service, const SignedIn& person, Json& welcome) {
    std::string why;
    auto client = connectAndAuthenticate(service.port(), person.token, why);
    EXPECT_TRUE(client) << why;
    if (!client) return nullptr;
    client->sendText(R"({"t":"hello","roomId":"reading-room","zone":"Europe/Lisbon"})");
    auto text = client->receiveType("welcome", 10s);
    EXPECT_TRUE(text) << "no welcome";
    welcome = text ? parseJsonObject(*text).value_or(Json::object()) : Json::object();
    return client;
  }

  // The occupant of that account in a snapshot, or null.
  static Json occupantOf(const Json& snapshot, const std::string& id) {
    if (const Json* occupants = jsonMember(snapshot, "occupants"))
      for (auto& occupant : *occupants)
        if (jsonText(occupant, "id") == id) return occupant;
    return nullptr;
  }

  static std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

class SeatRestartTest : public SeatRestartFixture, public ::testing::WithParamInterface<int> {};
using SecondCrashTest = SeatRestartFixture;

TEST_P(SeatRestartTest, HeldSeatsWaitForTheirOwnersInTheNextProcess) {
  const int stopSignal = GetParam();
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto cy = activePerson("Cy");
  Json ignored;
  auto annClient = enter(service(), ann, ignored);
  auto bobClient = enter(service(), bob, ignored);
  ASSERT_TRUE(annClient && bobClient);
  annClient->sendText(
      R"({"t":"sit","seatId":"tl3","activity":{"kind":"read","source":"manual","detail":"Dune"},"presence":"here"})");
  auto annSat = annClient->receiveType("you-sat", 10s);
  bobClient->sendText(R"({"t":"sit","seatId":"tr1","activity":{"kind":"work","source":"manual"},"presence":"here"})");
  ASSERT_TRUE(annSat && bobClient->receiveType("you-sat", 10s));
  Json since = parseJsonObject(*annSat).value()["occupant"]["since"];

  if (stopSignal == SIGKILL) {
    // A crash keeps what the last periodic save wrote: wait until it holds both seats.
    auto file = service().dataDir() / "held-seats.json";
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline &&
           (fileText(file).find(ann.id) == std::string::npos || fileText(file).find(bob.id) == std::string::npos))
      std::this_thread::sleep_for(100ms);
    service().killHard();
  } else {
    ASSERT_EQ(service().stop(stopSignal, 5s), 0);
  }
  annClient.reset();
  bobClient.reset();

  std::string why;
  ServiceProcess::Options options;
  options.dataDir = service().dataDir();
  options.extraArgs = serveArgs();
  auto next = ServiceProcess::start(options, why);
  ASSERT_TRUE(next) << why;

  // Ann comes back without a "sit": her welcome holds her seat, as it was.
  Json welcome;
  auto annBack = enter(*next, ann, welcome);
  ASSERT_TRUE(annBack);
  EXPECT_EQ(jsonText(welcome, "you"), ann.id);
  Json own = occupantOf(welcome, ann.id);
  ASSERT_TRUE(own.is_object()) << welcome.dump();
  EXPECT_EQ(own["you"], true);
  EXPECT_EQ(own["seatId"], "tl3");
  EXPECT_EQ(own["since"], since);
  EXPECT_EQ(own["activity"]["detail"], "Dune");

  // Someone else sees both seats taken: Bob's still waits for him.
  Json seen;
  auto cyClient = enter(*next, cy, seen);
  ASSERT_TRUE(cyClient);
  Json annSeen = occupantOf(seen, ann.id);
  ASSERT_TRUE(annSeen.is_object()) << seen.dump();
  EXPECT_FALSE(annSeen.contains("you"));
  EXPECT_EQ(occupantOf(seen, bob.id)["seatId"], "tr1");

  // Bob never returns: after the grace his seat is freed, and Ann, who came back, stays.
  auto left = cyClient->receiveType("left", kGrace + 10s);
  ASSERT_TRUE(left) << "bob's seat was never freed";
  EXPECT_EQ(jsonText(parseJsonObject(*left).value(), "id"), bob.id);
  EXPECT_EQ(jsonText(parseJsonObject(*left).value(), "reason"), "disconnected");
  cyClient->sendText(R"({"t":"hello","roomId":"reading-room"})");
  auto after = cyClient->receiveType("welcome", 10s);
  ASSERT_TRUE(after);
  Json occupants = parseJsonObject(*after).value()["occupants"];
  ASSERT_EQ(occupants.size(), 1u) << occupants.dump();
  EXPECT_EQ(occupants[0]["id"], ann.id);
}

// The next process is killed too before its first save: the seats are still in the file.
TEST_F(SecondCrashTest, RightAfterARestartKeepsTheSeats) {
  auto ann = activePerson("Ann");
  Json ignored;
  auto annClient = enter(service(), ann, ignored);
  ASSERT_TRUE(annClient);
  annClient->sendText(R"({"t":"sit","seatId":"tl3","activity":{"kind":"read","source":"manual"},"presence":"here"})");
  ASSERT_TRUE(annClient->receiveType("you-sat", 10s));
  auto file = service().dataDir() / "held-seats.json";
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && fileText(file).find(ann.id) == std::string::npos)
    std::this_thread::sleep_for(100ms);
  service().killHard();
  annClient.reset();

  std::string why;
  ServiceProcess::Options options;
  options.dataDir = service().dataDir();
  options.extraArgs = serveArgs();
  auto restarted = ServiceProcess::start(options, why);
  ASSERT_TRUE(restarted) << why;
  restarted->killHard();  // at once: well before its first save
  restarted.reset();

  auto next = ServiceProcess::start(options, why);
  ASSERT_TRUE(next) << why;
  Json welcome;
  auto annBack = enter(*next, ann, welcome);
  ASSERT_TRUE(annBack);
  EXPECT_EQ(occupantOf(welcome, ann.id)["seatId"], "tl3") << welcome.dump();
}

INSTANTIATE_TEST_SUITE_P(Stops, SeatRestartTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGKILL ? std::string("Killed") : std::string("Terminated");
                         });

}  // namespace
}  // namespace lanternby::testing
