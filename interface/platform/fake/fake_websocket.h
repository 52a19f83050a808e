// FakeWebSocketFactory: records every socket the code opens; the test plays the server.
//
//   FakeWebSocketFactory sockets(loop);
//   ... code under test opens "ws://host/presence" ...
//   FakeSocketPeer& peer = sockets.last();
//   peer.accept();                         // onOpen
//   peer.deliver(R"({"type":"welcome"})");  // onMessage
//   EXPECT_EQ(peer.sent().back(), ...);     // frames the code sent
//   peer.drop(1006);                        // onClose(1006, "") without a handshake
//
// The code's own close() moves the socket to Closing and, as a task on the loop, to Closed with
// onClose(code, reason); closing a socket that never opened reports onError then onClose(1006).
// Destroying the connection object closes it and silences it: no callback runs afterwards.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/platform/scheduler.h"
#include "interface/platform/websocket.h"

namespace lanternby {

class FakeSocketPeer {
 public:
  const std::string& url() const { return m_url; }
  SocketState state() const { return m_state; }
  const std::vector<std::string>& sent() const { return m_sent; }
  void clearSent() { m_sent.clear(); }
  // The code and reason of the code's own close(), once it called it.
  std::optional<int> closeCode() const { return m_closeCode; }
  const std::string& closeReason() const { return m_closeReason; }
  // The connection object was destroyed by the code.
  bool released() const { return m_released; }

  // --- server side (each does nothing once the socket is closed) ---
  void accept();                                             // Connecting -> Open, onOpen
  void deliver(std::string_view text);                       // onMessage (only while open)
  void error();                                              // onError
  void drop(int code = 1006, std::string_view reason = {});  // -> Closed, onClose
  void refuse() {
    error();
    drop(1006);
  }  // a connection that never opens

 private:
  friend class FakeWebSocketFactory;
  friend class FakeWebSocketConnection;
  FakeSocketPeer(Scheduler& scheduler, std::string url, WebSocketCallbacks callbacks)
      : m_scheduler(scheduler), m_url(std::move(url)), m_callbacks(std::move(callbacks)) {}
  bool silenced() const { return m_released || m_state == SocketState::Closed; }

  Scheduler& m_scheduler;
  std::string m_url;
  WebSocketCallbacks m_callbacks;
  SocketState m_state = SocketState::Connecting;
  std::vector<std::string> m_sent;
  std::optional<int> m_closeCode;
  std::string m_closeReason;
  bool m_released = false;
  TimerId m_closeTask = 0;
};

class FakeWebSocketFactory final : public WebSocketFactory {
 public:
  explicit FakeWebSocketFactory(Scheduler& scheduler) : m_scheduler(scheduler) {}
  ~FakeWebSocketFactory() override;

  Result<std::unique_ptr<WebSocketConnection>> open(std::string_view url, WebSocketCallbacks callbacks) override;

  // The next open() fails with this error (once per call).
  void failNextOpen(std::string error = "socket-creation-failed") { m_failures.push_back(std::move(error)); }

  std::size_t count() const { return m_peers.size(); }
  FakeSocketPeer& at(std::size_t index) { return *m_peers.at(index); }
  FakeSocketPeer& last() { return *m_peers.back(); }
  std::size_t openAttempts() const { return m_attempts; }

 private:
  Scheduler& m_scheduler;
  std::vector<std::shared_ptr<FakeSocketPeer>> m_peers;  // shared with the connections
  std::deque<std::string> m_failures;
  std::size_t m_attempts = 0;
};

}  // namespace lanternby
