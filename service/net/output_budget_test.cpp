// Output that peers do not read is held for them only up to a budget shared by every presence
// connection; past it, the connections holding the most are dropped, and the others keep all of
// theirs, in order.

#include "service/net/server.h"
#include "service/testing/websocket_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lanternby::net {
namespace {

using namespace std::chrono_literals;

class NoHttp final : public RequestHandler {
 public:
  std::size_t bodyLimit(const HttpRequest&) const override { return 0; }
  HttpResponse handle(const HttpRequest&) override { return HttpResponse{}; }
  std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) override { return std::nullopt; }
};

// Keeps every sink in the order the connections opened.
class SinkList final : public PresenceTransport {
 public:
  void opened(presence::ConnectionId, std::shared_ptr<presence::ConnectionSink> sink) override {
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(std::move(sink));
    m_changed.notify_all();
  }
  void received(presence::ConnectionId, std::string) override {}
  void closed(presence::ConnectionId) override {}

  std::shared_ptr<presence::ConnectionSink> waitForSink(std::size_t index) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 10s, [&] { return m_sinks.size() > index; });
    return m_sinks.size() > index ? m_sinks[index] : nullptr;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_sinks.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::shared_ptr<presence::ConnectionSink>> m_sinks;
};

constexpr std::size_t kChunk = 256 * 1024;

std::string chunk(std::size_t index) { return std::string(kChunk, static_cast<char>('a' + index % 26)); }

TEST(OutputBudget, TheConnectionsHoldingMostAreDroppedFirstAndTheRestKeepEverything) {
  ServerLimits limits;
  limits.maxQueuedBytes = 256 * 1024 * 1024;     // no single connection reaches its own cap
  limits.maxQueuedBytesTotal = 8 * 1024 * 1024;  // ...but together they pass this
  SinkList transport;
  NoHttp http;
  Server server(2, limits);
  auto port = server.listen("127.0.0.1", 0, http, &transport);
  ASSERT_TRUE(port) << port.error().code;
  std::thread serving([&] { server.run([](int) {}); });
  struct StopAtEnd {
    Server& server;
    std::thread& serving;
    ~StopAtEnd() {
      server.stop();
      serving.join();
    }
  } stopAtEnd{server, serving};

  std::string why;
  auto patient = testing::WebSocketClient::connect(*port, why);  // reads, but only later
  ASSERT_TRUE(patient) << why;
  auto patientSink = transport.waitForSink(0);
  auto stalled = testing::WebSocketClient::connect(*port, why);  // never reads
  ASSERT_TRUE(stalled) << why;
  auto stalledSink = transport.waitForSink(1);
  ASSERT_TRUE(patientSink && stalledSink);

  // 2 MiB for the patient one, far more than the budget for the stalled one. The kernel's
  // socket buffers take some of each; the rest waits in the service. Whenever the total passes
  // the budget, the stalled one holds the most.
  constexpr std::size_t kPatientChunks = 8, kStalledChunks = 160;
  for (std::size_t i = 0; i < kPatientChunks; ++i) patientSink->sendText(chunk(i));
  for (std::size_t i = 0; i < kStalledChunks; ++i) stalledSink->sendText(chunk(i));

  EXPECT_TRUE(stalled->waitClosed(10s).has_value() || stalled->closed()) << "the stalled reader was not dropped";
  for (std::size_t i = 0; i < kPatientChunks; ++i) {
    auto text = patient->receiveText(10s);
    ASSERT_TRUE(text) << "the patient reader lost chunk " << i;
    EXPECT_EQ(*text, chunk(i));
  }
  EXPECT_FALSE(patient->closed());

  patientSink.reset();
  stalledSink.reset();
  transport.clear();
}

}  // namespace
}  // namespace lanternby::net
