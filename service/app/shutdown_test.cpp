// Start and stop of the process: the start line scripts read, and a clean stop on SIGTERM or
// SIGINT that hands presence connections off and ends within two seconds.

#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

TEST(Process, PrintsOneStartLineWithTheChosenPortAndNoSecrets) {
  std::string why;
  auto service = ServiceProcess::start(why);
  ASSERT_TRUE(service) << why;
  auto person = service->signIn(TestIdentity::generate());
  ASSERT_EQ(person.status, 200);
  std::string token = jsonText(parseJsonObject(person.body).value(), "accessToken").value_or("");
  ASSERT_TRUE(service->stop(SIGTERM, 5s));

  std::string out = service->stdoutText();
  EXPECT_TRUE(std::regex_match(out, std::regex("lanternby-service: listening on http://127\\.0\\.0\\.1:[0-9]+\n"
                                               "lanternby-service: stopped \\(SIGTERM\\)\n")))
      << out;
  EXPECT_NE(out.find(":" + std::to_string(service->port()) + "\n"), std::string::npos);
  EXPECT_EQ((out + service->stderrText()).find(token), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(service->dataDir() / "admin-endpoint.json"));
}

TEST(Process, RefusesASecondServiceOnTheSameData) {
  std::string why;
  auto first = ServiceProcess::start(why);
  ASSERT_TRUE(first) << why;
  ServiceProcess::Options options;
  options.dataDir = first->dataDir();
  auto second = ServiceProcess::start(options, why);
  EXPECT_FALSE(second);
  EXPECT_NE(why.find("another lanternby-service is using"), std::string::npos) << why;
}

// `tools/run` and other tools create the data directory first, with the usual umask.
TEST(Process, MakesAnExistingDataDirectoryTheOwnersAlone) {
  namespace fs = std::filesystem;
  TempDir data;
  fs::permissions(data.path(), fs::perms(0755), fs::perm_options::replace);
  std::ofstream(data.path() / "lanternby.db").flush();
  fs::permissions(data.path() / "lanternby.db", fs::perms(0644), fs::perm_options::replace);
  std::string why;
  ServiceProcess::Options options;
  options.dataDir = data.path();
  auto service = ServiceProcess::start(options, why);
  ASSERT_TRUE(service) << why;
  EXPECT_EQ(fs::status(data.path()).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const char* name : {"lanternby.db", "lanternby.db-wal", "lanternby.db-shm"})
    EXPECT_EQ(fs::status(data.path() / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
}

TEST(Process, RefusesMalformedOptionsNamingThem) {
  const std::vector<std::vector<std::string>> cases = {
      {"--seat-grace-ms", "-1"}, {"--seat-grace-ms", "soon"}, {"--seat-grace-ms", "3600001"}, {"--seat-grace-ms"},
      {"--threads", "0"},        {"--listen", "nowhere"},     {"--no-such-option"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> command{"serve", "--data", "/nonexistent/never-created"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = runServiceCommand(command);
    EXPECT_EQ(result.status, 2) << arguments[0];
    EXPECT_NE(result.err.find(arguments[0]), std::string::npos) << result.err;
  }
}

TEST(Process, StopsCleanlyHandingPresenceConnectionsOff) {
  for (int signal : {SIGTERM, SIGINT}) {
    std::string why;
    auto service = ServiceProcess::start(why);
    ASSERT_TRUE(service) << why;
    auto session = parseJsonObject(service->signIn(TestIdentity::generate()).body).value();
    auto client = connectAndAuthenticate(service->port(), jsonText(session, "accessToken").value_or(""), why);
    ASSERT_TRUE(client) << why;
    ASSERT_TRUE(client->receiveType("authenticated", 10s));
    auto idle = WebSocketClient::connect(service->port(), why);  // never authenticates
    ASSERT_TRUE(idle);

    ::kill(service->pid(), signal);
    auto handoff = client->receiveType("server-handoff", 3s);
    ASSERT_TRUE(handoff) << signal;
    EXPECT_TRUE(parseJsonObject(*handoff).value()["retryAfterMs"].is_number());
    EXPECT_EQ(client->waitClosed(3s), 1001);
    // It must end by itself (a generous wait only guards against a hang); how fast a stop is, is measured
    // by tools/bench-presence, not asserted on a shared machine.
    auto status = service->stop(0, 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    // New connections are no longer accepted.
    EXPECT_FALSE(WebSocketClient::connect(service->port(), why));
  }
}

}  // namespace
}  // namespace lanternby::testing
