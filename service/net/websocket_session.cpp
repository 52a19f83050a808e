/*
 * Runs a presence WebSocket from the upgrade request to its end. Incoming text goes from the read
 * loop straight to the transport; outgoing text passes through a queue with one write at a time,
 * and a requested close waits behind it. Calls from other threads are moved to the connection's
 * thread, which alone touches the queue and the flags. Queued bytes are reported to the registry
 * as they come and go, so each must be released exactly once. However a connection ends, the
 * failing read is what reports it closed.
 */
#include "service/net/websocket_session.h"

#include "service/net/delivery_batch.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <string>

namespace lanternby::net {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

namespace {

// One presence connection, on one I/O thread for its whole life. Reads frames in order and hands
// them to the transport; queues what the hub sends and writes it in order. The hub calls
// sendText/sendShared/close from its own thread: they reach this session's thread through the
// hub task's delivery batch. A frame shared by a whole room stays one copy until written.
class WebSocketSession final : public presence::ConnectionSink,
                               public WebSocketCloser,
                               public DeliveryTarget,
                               public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(beast::tcp_stream stream, std::unique_ptr<ConnectionTicket> ticket, ConnectionRegistry& registry,
                   PresenceTransport& transport, const ServerLimits& limits)
      : m_ws(std::move(stream)),
        m_ticket(std::move(ticket)),
        m_registry(registry),
        m_transport(transport),
        m_limits(limits),
        m_id(registry.nextConnectionId()) {}

  void start(beast::http::request<beast::http::string_body> upgrade) {
    // Lifts the deadline the HTTP session had set, which would otherwise cut the connection; the
    // WebSocket stream's own timeouts take over.
    beast::get_lowest_layer(m_ws).expires_never();
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    m_ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "lanternby-service"); }));
    m_ws.read_message_max(m_limits.maxFrameBytes);
    m_ws.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) { self->onAccepted(error); });
  }

  void sendText(std::string text) override { sendShared(std::make_shared<const std::string>(std::move(text))); }

  void sendShared(presence::SharedText text) override {
    DeliveryBatch::send(m_ws.get_executor(), shared_from_this(), std::move(text));
  }

  void close(presence::CloseCode code) override { DeliveryBatch::close(m_ws.get_executor(), shared_from_this(), code); }

  void deliverText(presence::SharedText text) override { enqueue(std::move(text)); }
  void deliverClose(presence::CloseCode code) override { closeAfterQueue(code); }

  void closeSoon(presence::CloseCode code) override {
    asio::post(m_ws.get_executor(), [self = shared_from_this(), code] { self->closeAfterQueue(code); });
  }

  // Relaxed order is enough: the number stands alone and no other data is read on the strength of
  // it.
  std::size_t unsentBytes() const override { return m_unsentBytes.load(std::memory_order_relaxed); }

  // Reports back the amount announced, not what was actually freed, as the queue may have changed
  // in the meantime. The drop comes first, so its bytes are released by then.
  void dropSoon(std::size_t announcedBytes) override {
    asio::post(m_ws.get_executor(), [self = shared_from_this(), announcedBytes] {
      self->drop();
      self->m_registry.shedDone(announcedBytes);
    });
  }

 private:
  void onAccepted(beast::error_code error) {
    if (error) return;  // never opened: nothing to report
    m_opened = true;
    // Registration and opened() come before the first read, so the transport cannot get text from
    // a connection it has not heard of.
    m_registry.addWebSocket(m_id, weak_from_this());
    m_transport.opened(m_id, shared_from_this());
    read();
  }

  void read() {
    m_ws.async_read(m_buffer,
                    [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
  }

  void onRead(beast::error_code error) {
    // Any failed read ends the loop, be it a close frame, an oversized message, a timeout or a
    // socket closed by drop().
    if (error) {
      finish();
      return;
    }
    if (!m_ws.got_text()) {
      // The channel speaks JSON text only.
      m_buffer.consume(m_buffer.size());
      // 1003 is the code for unsupported data. Reading goes on, because the loop's final error is
      // what leads to finish(); text that arrives from now on is discarded.
      closeAfterQueue(static_cast<presence::CloseCode>(1003));
      read();
      return;
    }
    std::string text = beast::buffers_to_string(m_buffer.data());
    m_buffer.consume(m_buffer.size());
    if (!m_closing && !m_closeCode) m_transport.received(m_id, std::move(text));
    read();
  }

  void enqueue(presence::SharedText text) {
    if (m_closing || m_closeCode || m_dropped) return;
    // Reaching the cap exactly is allowed. With a cap of 4,194,304 and 4,000,000 queued, a frame
    // of 200,000 drops the connection.
    if (m_queuedBytes + text->size() > m_limits.maxQueuedBytes) {
      // The peer does not read what it is sent: drop it rather than hold memory for it.
      drop();
      return;
    }
    countQueued(text->size());
    m_queue.push_back(std::move(text));
    // Beast allows one write at a time; while one runs, onWritten picks up the new frame.
    if (!m_writing) writeNext();
  }

  void writeNext() {
    m_writing = true;
    m_ws.text(true);
    // The frame stays at the front of the queue until onWritten, since the write reads from its
    // memory.
    m_ws.async_write(asio::buffer(*m_queue.front()),
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->onWritten(error); });
  }

  void onWritten(beast::error_code error) {
    m_writing = false;
    // After a drop the bytes are already released, so they must not be counted again below.
    if (error || m_dropped) {
      drop();
      return;
    }
    countWritten(m_queue.front()->size());
    m_queue.pop_front();
    if (!m_queue.empty()) {
      writeNext();
      return;
    }
    if (m_closeCode) sendClose();
  }

  void closeAfterQueue(presence::CloseCode code) {
    if (m_closeCode || m_closing) return;
    m_closeCode = code;
    // With a write in progress, onWritten sends the close once the queue is empty.
    if (!m_writing) sendClose();
  }

  void sendClose() {
    if (m_closing || !m_opened || m_dropped) return;
    m_closing = true;
    m_ws.async_close(websocket::close_reason(static_cast<std::uint16_t>(*m_closeCode)),
                     [self = shared_from_this()](beast::error_code error) {
                       if (error) self->drop();
                     });
  }

  // Closes the socket without a close frame. It does not call finish(): the pending read fails and
  // does so.
  void drop() {
    if (m_dropped) return;
    m_dropped = true;
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().close(ignored);
    // What waits is never sent now; a write in progress keeps its own frame until it ends.
    countWritten(m_queuedBytes);
    while (m_queue.size() > (m_writing ? 1 : 0)) m_queue.pop_back();
  }

  void countQueued(std::size_t bytes) {
    m_queuedBytes += bytes;
    m_unsentBytes.store(m_queuedBytes, std::memory_order_relaxed);
    m_registry.queuedOutput(bytes);
  }

  void countWritten(std::size_t bytes) {
    // Must match an earlier countQueued, or the unsigned count wraps around.
    m_queuedBytes -= bytes;
    m_unsentBytes.store(m_queuedBytes, std::memory_order_relaxed);
    m_registry.releasedOutput(bytes);
  }

  // The flag keeps closed() to one call, and a connection that was not opened reports nothing.
  void finish() {
    if (m_finished || !m_opened) return;
    m_finished = true;
    m_registry.removeWebSocket(m_id);
    m_transport.closed(m_id);
  }

  websocket::stream<beast::tcp_stream> m_ws;
  std::unique_ptr<ConnectionTicket> m_ticket;
  ConnectionRegistry& m_registry;
  PresenceTransport& m_transport;
  // Refers to the server's own limits, which have to outlive the session.
  const ServerLimits& m_limits;
  presence::ConnectionId m_id;
  beast::flat_buffer m_buffer;
  std::deque<presence::SharedText> m_queue;
  std::size_t m_queuedBytes = 0;              // on this session's thread
  std::atomic<std::size_t> m_unsentBytes{0};  // the same, for the output budget on other threads
  bool m_writing = false;
  bool m_opened = false;
  bool m_closing = false;
  bool m_dropped = false;
  bool m_finished = false;
  // Set once a close is asked for; m_closing follows when the close frame is started.
  std::optional<presence::CloseCode> m_closeCode;
};

}  // namespace

// The session keeps itself alive through its pending handlers, so no pointer is returned.
void startWebSocketSession(beast::tcp_stream stream, beast::http::request<beast::http::string_body> upgrade,
                           std::unique_ptr<ConnectionTicket> ticket, ConnectionRegistry& registry,
                           PresenceTransport& transport, const ServerLimits& limits) {
  auto session = std::make_shared<WebSocketSession>(std::move(stream), std::move(ticket), registry, transport, limits);
  session->start(std::move(upgrade));
}

}  // namespace lanternby::net
