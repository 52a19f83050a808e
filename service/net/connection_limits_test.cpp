// What keeps the listener answering when sockets run short: partial heads from a few addresses
// cannot take every socket, the descriptor limit fits the socket caps, and a listener out of
// descriptors waits instead of spinning.

#include "service/net/accept_backoff.h"
#include "service/net/connection_registry.h"
#include "service/net/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace lanternby::net {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionRegistry, UnfinishedConnectionsAreCappedPerAddressAndOverall) {
  ConnectionRegistry registry(
      AdmissionLimits{.maxConnections = 10, .maxPerAddress = 6, .maxUnfinished = 7, .maxUnfinishedPerAddress = 3},
      1 << 20);
  std::vector<std::unique_ptr<ConnectionTicket>> held;
  auto admit = [&](const std::string& address) {
    auto ticket = registry.admit(address);
    bool admitted = ticket != nullptr;
    if (ticket) held.push_back(std::move(ticket));
    return admitted;
  };

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(admit("10.0.0.1"));
  EXPECT_FALSE(admit("10.0.0.1")) << "a fourth partial head from one address";
  EXPECT_TRUE(admit("10.0.0.2")) << "other addresses still get in";

  // A connection that sent its head no longer counts against its address's unfinished share.
  held[0]->finished();
  EXPECT_TRUE(admit("10.0.0.1"));

  // Overall: 3 + 1 (10.0.0.1, one finished) + ... the unfinished cap stops at 7 unfinished.
  EXPECT_TRUE(admit("10.0.0.2"));
  EXPECT_TRUE(admit("10.0.0.3"));
  EXPECT_TRUE(admit("10.0.0.3"));  // 7 unfinished now: 3 + 2 + 2
  EXPECT_FALSE(admit("10.0.0.4")) << "past the unfinished cap";

  // The capacity above it is for connections that finished their request.
  for (auto& ticket : held) ticket->finished();
  EXPECT_TRUE(admit("10.0.0.4"));
  EXPECT_TRUE(admit("10.0.0.5"));
  EXPECT_FALSE(admit("10.0.0.6")) << "10 sockets open: the total cap";

  // Closing gives the slots back, finished or not.
  held.erase(held.begin(), held.begin() + 3);
  EXPECT_TRUE(admit("10.0.0.6"));
}

// A socket from a chosen loopback address (all of 127.0.0.0/8 reaches the listener).
int connectFrom(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What the server says within `wait`: its bytes, "<closed>" when it closed without a word, or
// nothing when it stayed silent and open.
std::string heard(int fd, std::chrono::milliseconds wait) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return "";
  char buffer[512];
  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got <= 0) return "<closed>";
  return std::string(buffer, static_cast<std::size_t>(got));
}

class Answers404 final : public RequestHandler {
 public:
  std::size_t bodyLimit(const HttpRequest&) const override { return 0; }
  HttpResponse handle(const HttpRequest&) override {
    HttpResponse response;
    response.status = 404;
    response.body = "{}";
    return response;
  }
  std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) override { return std::nullopt; }
};

class RunningServer {
 public:
  explicit RunningServer(ServerLimits limits) : m_server(1, limits) {
    auto port = m_server.listen("127.0.0.1", 0, m_http, nullptr);
    EXPECT_TRUE(port) << port.error().code;
    m_port = port ? *port : 0;
    m_thread = std::thread([this] { m_server.run([](int) {}); });
  }
  ~RunningServer() {
    m_server.stop();
    m_thread.join();
  }
  int port() const { return m_port; }
  Server& server() { return m_server; }

 private:
  Answers404 m_http;
  Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

constexpr std::string_view kPartialHead = "GET /v1/anything HTTP/1.1\r\nHost: 127.0.0.1\r\n";
constexpr std::string_view kWholeRequest = "GET /v1/anything HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(ServerAdmission, PartialHeadsFromOneAddressDoNotKeepOthersOut) {
  ServerLimits limits;
  limits.maxConnections = 20;
  limits.maxUnfinished = 15;
  limits.maxUnfinishedPerAddress = 3;
  RunningServer running(limits);

  std::vector<int> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(connectFrom("127.0.0.7", running.port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_TRUE(sendAll(slow.back(), kPartialHead));
  }
  // The server reads the three heads so far and waits for the rest.
  for (int fd : slow) EXPECT_EQ(heard(fd, 200ms), "");

  int extra = connectFrom("127.0.0.7", running.port());
  ASSERT_GE(extra, 0);
  EXPECT_EQ(heard(extra, 5000ms), "<closed>") << "a fourth unfinished connection from that address";

  int other = connectFrom("127.0.0.8", running.port());
  ASSERT_GE(other, 0);
  ASSERT_TRUE(sendAll(other, kWholeRequest));
  EXPECT_TRUE(heard(other, 5000ms).starts_with("HTTP/1.1 404")) << "another address is served";

  // Once a slow one finishes its head it is answered, and its address may open another.
  ASSERT_TRUE(sendAll(slow[0], "\r\n"));
  EXPECT_TRUE(heard(slow[0], 5000ms).starts_with("HTTP/1.1 404"));
  int again = connectFrom("127.0.0.7", running.port());
  ASSERT_GE(again, 0);
  ASSERT_TRUE(sendAll(again, kWholeRequest));
  EXPECT_TRUE(heard(again, 5000ms).starts_with("HTTP/1.1 404"));

  for (int fd : slow) ::close(fd);
  for (int fd : {extra, other, again}) ::close(fd);
}

// This process's descriptor limit, restored when the test ends.
class DescriptorLimit {
 public:
  DescriptorLimit() { getrlimit(RLIMIT_NOFILE, &m_saved); }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
  static rlim_t current() {
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  }
  bool setSoft(rlim_t soft) {
    rlimit lowered = m_saved;
    lowered.rlim_cur = soft;
    return setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  rlim_t hard() const { return m_saved.rlim_max; }

 private:
  rlimit m_saved{};
};

TEST(DescriptorLimits, TheLimitIsRaisedForTheSocketCapOrTheCapsShrinkToIt) {
  DescriptorLimit saved;
  ASSERT_TRUE(saved.setSoft(256));
  ServerLimits wanted;
  ServerLimits fitted = fitDescriptorLimit(wanted);
  rlim_t now = DescriptorLimit::current();
  EXPECT_GE(now, std::min<rlim_t>(saved.hard(), wanted.maxConnections + kSpareDescriptors));
  // Whatever the machine allows, the sockets the caps admit fit in it with room to spare.
  EXPECT_LE(fitted.maxConnections + kSpareDescriptors, std::max<rlim_t>(now, 2 * kSpareDescriptors));
  EXPECT_LE(fitted.maxUnfinished, fitted.maxConnections);
  EXPECT_LE(fitted.maxUnfinishedPerAddress, fitted.maxUnfinished);
  if (now >= wanted.maxConnections + kSpareDescriptors) {
    EXPECT_EQ(fitted.maxConnections, wanted.maxConnections);
  }
}

TEST(AcceptBackoff, ShortagesPauseLongerEachTimeUntilAnAcceptSucceeds) {
  AcceptBackoff backoff;
  using ms = std::chrono::milliseconds;
  EXPECT_EQ(backoff.afterError(ECONNABORTED), std::nullopt) << "a connection that went away: accept the next";
  std::vector<ms> pauses;
  for (int error : {EMFILE, EMFILE, ENFILE, ENOBUFS, ENOMEM, EMFILE, EMFILE, EMFILE})
    pauses.push_back(backoff.afterError(error).value_or(ms(0)));
  EXPECT_EQ(pauses, (std::vector<ms>{ms(10), ms(20), ms(40), ms(80), ms(160), ms(320), ms(640), ms(1000)}));
  EXPECT_EQ(backoff.afterError(EMFILE), ms(1000));
  backoff.succeeded();
  EXPECT_EQ(backoff.afterError(EMFILE), ms(10));
}

}  // namespace
}  // namespace lanternby::net
