/*
 * Checks the fake socket from both ends: the test calls the connection as the code would and the
 * peer as the server would, then compares the callbacks written to a Log. Server calls show up
 * immediately, but the code's own close() needs loop.runTasks() before it completes. Further tests
 * cover early destruction, injected failures and a connection that outlives its factory.
 */
#include "fake_websocket.h"

#include <gtest/gtest.h>

#include "fake_loop.h"

namespace lanternby {
namespace {

// The callbacks capture this, so a Log must stay in place for as long as its socket can still call
// back.
struct Log {
  std::vector<std::string> events;
  WebSocketCallbacks callbacks() {
    return {[this] { events.push_back("open"); },
            [this](std::string_view text) { events.push_back("message:" + std::string(text)); },
            [this] { events.push_back("error"); },
            [this](int code, std::string_view reason) {
              // An empty reason adds no suffix: "close:1006" against "close:1012:restart".
              events.push_back("close:" + std::to_string(code) + (reason.empty() ? "" : ":" + std::string(reason)));
            }};
  }
};

TEST(FakeWebSocket, PeerScriptsTheConversation) {
  FakeLoop loop;
  FakeWebSocketFactory sockets(loop);
  Log log;
  auto opened = sockets.open("ws://127.0.0.1:8787/presence", log.callbacks());
  ASSERT_TRUE(opened.ok());
  std::unique_ptr<WebSocketConnection> socket = std::move(opened).value();
  FakeSocketPeer& peer = sockets.last();
  EXPECT_EQ(peer.url(), "ws://127.0.0.1:8787/presence");

  // A refused send is not recorded either, so sent() holds only the hello frame at the end.
  EXPECT_FALSE(socket->send("too early"));  // not open yet
  peer.accept();
  EXPECT_EQ(socket->state(), SocketState::Open);
  EXPECT_TRUE(socket->send(R"({"type":"hello"})"));
  peer.deliver(R"({"type":"welcome"})");
  peer.drop(1012, "restart");
  EXPECT_FALSE(socket->send("after close"));
  peer.deliver("ignored once closed");

  EXPECT_EQ(peer.sent(), (std::vector<std::string>{R"({"type":"hello"})"}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"open", R"(message:{"type":"welcome"})", "close:1012:restart"}));
}

TEST(FakeWebSocket, OwnCloseFinishesAsATask) {
  FakeLoop loop;
  FakeWebSocketFactory sockets(loop);
  // Separate logs, because both closes finish in the same runTasks() call.
  Log open, connecting;
  auto a = std::move(sockets.open("ws://a", open.callbacks())).value();
  sockets.last().accept();
  auto b = std::move(sockets.open("ws://b", connecting.callbacks())).value();

  a->close(4000, "bye");
  // b was never accepted, so this closes a socket that is still Connecting.
  b->close();
  EXPECT_EQ(a->state(), SocketState::Closing);
  loop.runTasks();
  EXPECT_EQ(a->state(), SocketState::Closed);
  EXPECT_EQ(sockets.at(0).closeCode(), 4000);
  EXPECT_EQ(open.events, (std::vector<std::string>{"open", "close:4000:bye"}));
  // A socket closed before it opened reports an error and an abnormal close.
  EXPECT_EQ(connecting.events, (std::vector<std::string>{"error", "close:1006"}));
}

TEST(FakeWebSocket, DestroyedConnectionsAreSilent) {
  FakeLoop loop;
  FakeWebSocketFactory sockets(loop);
  Log log;
  auto socket = std::move(sockets.open("ws://a", log.callbacks())).value();
  FakeSocketPeer& peer = sockets.last();
  peer.accept();
  socket->close();
  // Destruction cancels the pending close task, so not even onClose is logged. The peer reference
  // stays valid because the factory shares ownership.
  socket.reset();  // before the close task ran
  loop.runTasks();
  peer.deliver("late");
  peer.drop();
  EXPECT_TRUE(peer.released());
  EXPECT_EQ(log.events, (std::vector<std::string>{"open"}));
}

TEST(FakeWebSocket, CreationFailureIsInjectable) {
  FakeLoop loop;
  FakeWebSocketFactory sockets(loop);
  sockets.failNextOpen("SyntaxError");
  Log log;
  auto failed = sockets.open("ws://bad", log.callbacks());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "SyntaxError");
  // The queued error was used up by the first open(), so this one succeeds; two attempts leave one
  // peer.
  EXPECT_TRUE(sockets.open("ws://good", log.callbacks()).ok());
  EXPECT_EQ(sockets.count(), 1u);
  EXPECT_EQ(sockets.openAttempts(), 2u);
}

TEST(FakeWebSocket, ConnectionMayOutliveTheFactory) {
  FakeLoop loop;
  Log log;
  std::unique_ptr<WebSocketConnection> socket;
  {
    // The factory dies with this block, leaving the connection as the peer's only owner. The loop
    // is declared outside because the peer keeps a reference to it.
    FakeWebSocketFactory sockets(loop);
    socket = std::move(sockets.open("ws://a", log.callbacks())).value();
  }
  // False because the socket is still Connecting; losing the factory does not change its state.
  EXPECT_FALSE(socket->send("x"));
  socket.reset();  // AddressSanitizer checks the peer is still there
}

}  // namespace
}  // namespace lanternby
