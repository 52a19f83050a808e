// The presence transport on its own: a real listener and WebSocket sessions, a recording
// transport in the hub's place. What the hub may rely on: only text frames reach it, in order,
// and its calls to a sink never come back into it while it is still inside one of its own calls.

#include "service/net/server.h"
#include "service/testing/websocket_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lanternby::net {
namespace {

using namespace std::chrono_literals;

class NoHttp final : public RequestHandler {
 public:
  std::size_t bodyLimit(const HttpRequest&) const override { return 0; }
  HttpResponse handle(const HttpRequest&) override {
    HttpResponse response;
    response.status = 404;
    return response;
  }
  std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) override { return std::nullopt; }
};

// Set while a thread is inside a call of the transport, or inside a sink call made "from the
// hub": a transport call that finds it set was made re-entrantly, from within one of those.
thread_local bool t_inside = false;

class InsideCall {
 public:
  explicit InsideCall(bool& reentered) : m_outer(t_inside) {
    if (t_inside) reentered = true;
    t_inside = true;
  }
  ~InsideCall() { t_inside = m_outer; }

 private:
  bool m_outer;
};

// Stands in for the hub: records what arrives and, like the hub, answers through the sink from
// inside its own calls.
class RecordingTransport final : public PresenceTransport {
 public:
  void opened(presence::ConnectionId, std::shared_ptr<presence::ConnectionSink> sink) override {
    std::lock_guard lock(m_mutex);
    InsideCall inside(m_reentered);
    m_sink = std::move(sink);
    m_changed.notify_all();
  }

  void received(presence::ConnectionId, std::string text) override {
    std::lock_guard lock(m_mutex);
    InsideCall inside(m_reentered);
    m_received.push_back(text);
    if (text == "answer and close") {
      m_sink->sendText("answer");
      m_sink->close(presence::CloseCode::Normal);
      m_sink->sendText("too late");  // after the close: dropped
    }
    m_changed.notify_all();
  }

  void closed(presence::ConnectionId) override {
    std::lock_guard lock(m_mutex);
    InsideCall inside(m_reentered);
    ++m_closedCount;
    m_sink.reset();  // the hub lets go of a sink once it was told the connection closed
    m_changed.notify_all();
  }

  template <typename Predicate>
  bool waitFor(Predicate done) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return done(*this); });
  }

  std::shared_ptr<presence::ConnectionSink> sink() {
    std::lock_guard lock(m_mutex);
    return m_sink;
  }

  std::vector<std::string> m_received;
  int m_closedCount = 0;
  bool m_reentered = false;

 private:
  // Recursive, so a re-entrant call is recorded instead of deadlocking the test.
  std::recursive_mutex m_mutex;
  std::condition_variable_any m_changed;
  std::shared_ptr<presence::ConnectionSink> m_sink;
};

class WebSocketSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = m_server.listen("127.0.0.1", 0, m_http, &m_transport);
    ASSERT_TRUE(port) << port.error().code;
    m_port = *port;
    m_thread = std::thread([this] { m_server.run([](int) {}); });
  }

  void TearDown() override {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }

  std::unique_ptr<testing::WebSocketClient> connect() {
    std::string why;
    auto client = testing::WebSocketClient::connect(m_port, why);
    EXPECT_TRUE(client) << why;
    EXPECT_TRUE(m_transport.waitFor([](auto& t) { return t.sink() != nullptr; }));
    return client;
  }

  NoHttp m_http;
  Server m_server{2, ServerLimits{}};
  RecordingTransport m_transport;  // after the server: it lets go of the sessions first
  int m_port = 0;
  std::thread m_thread;
};

TEST_F(WebSocketSessionTest, BinaryFramesCloseWith1003AndNeverReachTheHub) {
  auto client = connect();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->sendText("first"));
  ASSERT_TRUE(m_transport.waitFor([](auto& t) { return t.m_received.size() == 1; }));
  ASSERT_TRUE(client->sendBinary(std::string("{\"t\":\"hello\"}")));
  client->sendText("after the binary frame");
  EXPECT_EQ(client->waitClosed(5s), 1003);
  client.reset();  // the session ends once the peer closes its socket too
  ASSERT_TRUE(m_transport.waitFor([](auto& t) { return t.m_closedCount > 0; }));
  EXPECT_EQ(m_transport.m_received, std::vector<std::string>{"first"});
  EXPECT_EQ(m_transport.m_closedCount, 1);
  EXPECT_FALSE(m_transport.m_reentered);
}

TEST_F(WebSocketSessionTest, SinkCallsNeverCallBackIntoTheHub) {
  auto client = connect();
  ASSERT_TRUE(client);
  // From the hub's own thread, in the middle of one of its calls.
  {
    InsideCall hubCall(m_transport.m_reentered);
    m_transport.sink()->sendText("from the hub");
  }
  EXPECT_EQ(client->receiveText(5s), "from the hub");

  // From inside the transport's own callback, answering and closing at once.
  ASSERT_TRUE(client->sendText("answer and close"));
  EXPECT_EQ(client->receiveText(5s), "answer");
  EXPECT_EQ(client->receiveText(5s), std::nullopt) << "nothing after the close";
  EXPECT_EQ(client->waitClosed(5s), 1000);
  client.reset();
  ASSERT_TRUE(m_transport.waitFor([](auto& t) { return t.m_closedCount > 0; }));
  EXPECT_EQ(m_transport.m_closedCount, 1);
  EXPECT_FALSE(m_transport.m_reentered);
}

}  // namespace
}  // namespace lanternby::net
