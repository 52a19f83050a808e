/*
 * Simulates a WebSocket in memory: the connection held by the code and the peer driven by the test
 * work on one shared FakeSocketPeer, whose state decides what each call may do. Server-side calls
 * run the callbacks at once, whereas the code's own close() finishes in a zero-delay timer. The
 * factory creates both halves in open(), after using up any queued failures.
 */
#include "fake_websocket.h"

namespace lanternby {

// The code's side of one fake socket.
class FakeWebSocketConnection final : public WebSocketConnection {
 public:
  explicit FakeWebSocketConnection(std::shared_ptr<FakeSocketPeer> peer) : m_keep(peer), m_peer(*peer) {}
  ~FakeWebSocketConnection() override {
    // A socket already Closing keeps its state and close code; otherwise destruction counts as a
    // normal close with 1000.
    if (m_peer.m_state == SocketState::Connecting || m_peer.m_state == SocketState::Open) {
      m_peer.m_closeCode = m_peer.m_closeCode.value_or(1000);
      m_peer.m_state = SocketState::Closed;
    }
    // The task holds a bare pointer to the peer, which may be freed along with this connection.
    if (m_peer.m_closeTask) m_peer.m_scheduler.clearTimeout(m_peer.m_closeTask);
    m_peer.m_closeTask = 0;
    m_peer.m_released = true;
  }

  bool send(std::string_view text) override {
    if (m_peer.m_state != SocketState::Open) return false;
    m_peer.m_sent.emplace_back(text);
    return true;
  }

  void close(int code, std::string_view reason) override {
    if (m_peer.m_state == SocketState::Closing || m_peer.m_state == SocketState::Closed) return;
    // Noted before the state is overwritten, because the task later needs it to choose between an
    // abnormal close and a normal one.
    bool wasConnecting = m_peer.m_state == SocketState::Connecting;
    m_peer.m_state = SocketState::Closing;
    m_peer.m_closeCode = code;
    m_peer.m_closeReason = std::string(reason);
    FakeSocketPeer* peer = &m_peer;
    m_peer.m_closeTask = m_peer.m_scheduler.setTimeout(0, [peer, wasConnecting] {
      // The timer has fired, so its id is cleared before drop() could try to cancel it.
      peer->m_closeTask = 0;
      if (wasConnecting) {
        peer->error();
        peer->drop(1006);
      } else {
        peer->drop(*peer->m_closeCode, peer->m_closeReason);
      }
    });
  }

  SocketState state() override { return m_peer.m_state; }

 private:
  std::shared_ptr<FakeSocketPeer> m_keep;  // the peer outlives the factory if need be
  FakeSocketPeer& m_peer;
};

void FakeSocketPeer::accept() {
  if (silenced() || m_state != SocketState::Connecting) return;
  m_state = SocketState::Open;
  if (m_callbacks.onOpen) m_callbacks.onOpen();
}

void FakeSocketPeer::deliver(std::string_view text) {
  if (silenced() || m_state != SocketState::Open) return;
  if (m_callbacks.onMessage) m_callbacks.onMessage(text);
}

void FakeSocketPeer::error() {
  if (silenced()) return;
  if (m_callbacks.onError) m_callbacks.onError();
}

void FakeSocketPeer::drop(int code, std::string_view reason) {
  if (silenced()) return;
  // Set before onClose runs, so a callback that looks at the socket sees Closed and a nested
  // drop() does nothing. Cancelling a pending close task keeps onClose from running twice.
  m_state = SocketState::Closed;
  if (m_closeTask) m_scheduler.clearTimeout(m_closeTask);
  m_closeTask = 0;
  if (m_callbacks.onClose) m_callbacks.onClose(code, reason);
}

FakeWebSocketFactory::~FakeWebSocketFactory() {
  for (auto& peer : m_peers)
    if (peer->m_closeTask) m_scheduler.clearTimeout(peer->m_closeTask);
}

Result<std::unique_ptr<WebSocketConnection>> FakeWebSocketFactory::open(std::string_view url,
                                                                        WebSocketCallbacks callbacks) {
  // Counted before the failure check, so failed attempts are included.
  ++m_attempts;
  if (!m_failures.empty()) {
    std::string error = std::move(m_failures.front());
    m_failures.pop_front();
    return makeError(std::move(error));
  }
  // The peer's constructor is private and open to this class as a friend, which std::make_shared
  // could not use.
  m_peers.push_back(
      std::shared_ptr<FakeSocketPeer>(new FakeSocketPeer(m_scheduler, std::string(url), std::move(callbacks))));
  return std::unique_ptr<WebSocketConnection>(std::make_unique<FakeWebSocketConnection>(m_peers.back()));
}

}  // namespace lanternby
