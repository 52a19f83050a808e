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

// Admission with a hand-driven clock; each admitted ticket records whether it was evicted.
class Admissions {
 public:
  explicit Admissions(AdmissionLimits limits) : m_registry(limits, 1 << 20, [this] { return m_now; }) {}

  // The ticket's index, or -1 when refused.
  int admit(const std::string& address) {
    auto ticket = m_registry.admit(address);
    if (!ticket) return -1;
    int index = static_cast<int>(m_tickets.size());
    m_evicted.push_back(false);
    ticket->onEvict([this, index] { m_evicted[static_cast<std::size_t>(index)] = true; });
    m_tickets.push_back(std::move(ticket));
    return index;
  }
  void finish(int index) { m_tickets[static_cast<std::size_t>(index)]->finished(); }
  void close(int index) { m_tickets[static_cast<std::size_t>(index)].reset(); }
  bool evicted(int index) const { return m_evicted[static_cast<std::size_t>(index)]; }
  void wait(std::chrono::milliseconds time) { m_now += time; }

 private:
  std::chrono::steady_clock::time_point m_now{};
  ConnectionRegistry m_registry;
  std::vector<std::unique_ptr<ConnectionTicket>> m_tickets;
  std::vector<bool> m_evicted;
};

constexpr AdmissionLimits kSmall{.maxConnections = 12,
                                 .maxPerAddress = 8,
                                 .maxUnfinished = 6,
                                 .maxUnfinishedPerAddress = 2,
                                 .staleAfter = std::chrono::milliseconds(1000)};

TEST(ConnectionRegistry, StalePartialHeadsMakeWayForNewcomersFromTheirAddress) {
  Admissions a(kSmall);
  int first = a.admit("10.0.0.1"), second = a.admit("10.0.0.1");
  // A young burst beyond the share is let in while the overall cap allows.
  int third = a.admit("10.0.0.1");
  ASSERT_GE(third, 0);
  EXPECT_FALSE(a.evicted(first));
  a.wait(std::chrono::milliseconds(1500));
  // Now the address's longest-waiting partial head gives way to each newcomer from it.
  ASSERT_GE(a.admit("10.0.0.1"), 0);
  EXPECT_TRUE(a.evicted(first));
  EXPECT_FALSE(a.evicted(second));
  ASSERT_GE(a.admit("10.0.0.1"), 0);
  EXPECT_TRUE(a.evicted(second));
  // One that finished its head is never evicted.
  a.finish(third);
  a.close(first);
  a.close(second);
  a.wait(std::chrono::milliseconds(1500));
  ASSERT_GE(a.admit("10.0.0.1"), 0);
  EXPECT_FALSE(a.evicted(third));
}

TEST(ConnectionRegistry, WhenEveryUnfinishedSlotIsTakenTheBiggestHolderGivesWay) {
  Admissions a(kSmall);
  std::vector<int> flood;
  for (int i = 0; i < 5; ++i) flood.push_back(a.admit("10.0.0.9"));
  int other = a.admit("10.0.0.2");
  ASSERT_GE(other, 0);
  EXPECT_EQ(a.admit("10.0.0.3"), -1) << "all six unfinished slots taken, none stale yet";
  a.wait(std::chrono::milliseconds(1500));
  ASSERT_GE(a.admit("10.0.0.3"), 0) << "the flooding address gives up its oldest";
  EXPECT_TRUE(a.evicted(flood[0]));
  EXPECT_FALSE(a.evicted(other));
  // Within its share nobody is pushed out: with every slot taken by fair holders, refuse.
  Admissions fair(kSmall);
  for (const char* address : {"10.0.1.1", "10.0.1.1", "10.0.1.2", "10.0.1.2", "10.0.1.3", "10.0.1.3"})
    ASSERT_GE(fair.admit(address), 0);
  fair.wait(std::chrono::milliseconds(1500));
  EXPECT_EQ(fair.admit("10.0.1.4"), -1);
}

TEST(ConnectionRegistry, CapacityAboveTheUnfinishedCapIsForFinishedConnections) {
  Admissions a(kSmall);
  std::vector<int> held;
  for (const char* address : {"10.0.2.1", "10.0.2.1", "10.0.2.2", "10.0.2.2", "10.0.2.3", "10.0.2.3"})
    held.push_back(a.admit(address));
  EXPECT_EQ(a.admit("10.0.2.4"), -1);
  for (int ticket : held) a.finish(ticket);
  std::vector<int> later;
  for (int i = 0; i < 6; ++i) {
    later.push_back(a.admit("10.0.2." + std::to_string(10 + i)));
    ASSERT_GE(later.back(), 0);
  }
  a.finish(later[0]);
  EXPECT_EQ(a.admit("10.0.2.20"), -1) << "12 sockets open: the total cap";
  a.close(held[0]);
  EXPECT_GE(a.admit("10.0.2.20"), 0) << "a socket and an unfinished slot are free again";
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

TEST(ServerAdmission, StalePartialHeadsFromOneAddressMakeWayAndOthersAreServed) {
  ServerLimits limits;
  limits.maxConnections = 20;
  limits.maxUnfinished = 15;
  limits.maxUnfinishedPerAddress = 3;
  limits.unfinishedStaleAfter = std::chrono::milliseconds(300);
  RunningServer running(limits);

  std::vector<int> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(connectFrom("127.0.0.7", running.port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_TRUE(sendAll(slow.back(), kPartialHead));
  }
  // The server reads the three heads so far and waits for the rest.
  for (int fd : slow) EXPECT_EQ(heard(fd, 400ms), "");

  // Past the share, the oldest stale one from that address is closed for the newcomer.
  int newcomer = connectFrom("127.0.0.7", running.port());
  ASSERT_GE(newcomer, 0);
  EXPECT_EQ(heard(slow[0], 5000ms), "<closed>");
  ASSERT_TRUE(sendAll(newcomer, kWholeRequest));
  EXPECT_TRUE(heard(newcomer, 5000ms).starts_with("HTTP/1.1 404"));

  int other = connectFrom("127.0.0.8", running.port());
  ASSERT_GE(other, 0);
  ASSERT_TRUE(sendAll(other, kWholeRequest));
  EXPECT_TRUE(heard(other, 5000ms).starts_with("HTTP/1.1 404")) << "another address is served";

  // One that finishes its head late is still answered.
  ASSERT_TRUE(sendAll(slow[1], "\r\n"));
  EXPECT_TRUE(heard(slow[1], 5000ms).starts_with("HTTP/1.1 404"));

  for (int fd : slow) ::close(fd);
  for (int fd : {newcomer, other}) ::close(fd);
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
