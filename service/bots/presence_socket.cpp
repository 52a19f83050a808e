/*
 * Drives one WebSocket client connection through resolve, connect and handshake, then keeps a read
 * pending while queued text goes out one write at a time. Each asynchronous step captures a shared
 * pointer to the socket, so the object outlives a caller that lets go while an operation is
 * pending. Failures of resolve, connect, handshake, read and write all end in finish, which
 * reports through the closed handler.
 */
#include "service/bots/presence_socket.h"

#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "service/bots/client_loop.h"

namespace lanternby::bots {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

class Socket final : public PresenceSocket, public std::enable_shared_from_this<Socket> {
 public:
  Socket(ClientLoop& loop, std::string host, int port, Handlers handlers)
      : m_resolver(loop.context()),
        m_stream(loop.context()),
        m_host(std::move(host)),
        m_port(port),
        m_handlers(std::move(handlers)) {}

  void start() {
    // shared_from_this needs a shared_ptr that already owns the object, so this cannot run from
    // the constructor; connect calls start once make_shared has returned.
    auto self = shared_from_this();
    m_resolver.async_resolve(
        m_host, std::to_string(m_port), [self](error_code error, tcp::resolver::results_type results) {
          if (error) return self->finish(0, "resolve: " + error.message());
          beast::get_lowest_layer(self->m_stream).expires_after(std::chrono::seconds(10));
          beast::get_lowest_layer(self->m_stream)
              .async_connect(results, [self](error_code error, const tcp::endpoint&) {
                if (error) return self->finish(0, "connect: " + error.message());
                // The WebSocket layer gets its own timeouts below. Left in place, the 10-second
                // limit on the TCP layer would also cut off the later handshake and reads.
                beast::get_lowest_layer(self->m_stream).expires_never();
                beast::get_lowest_layer(self->m_stream).socket().set_option(tcp::no_delay(true));
                self->m_stream.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                // Caps an incoming message at 1,048,576 bytes; a longer one fails the read and so
                // ends the connection.
                self->m_stream.read_message_max(1 << 20);
                std::string host = self->m_host + ":" + std::to_string(self->m_port);
                self->m_stream.async_handshake(host, "/presence", [self](error_code error) {
                  if (error) return self->finish(0, "handshake: " + error.message());
                  self->m_open = true;
                  self->m_stream.text(true);
                  if (self->m_handlers.opened) self->m_handlers.opened();
                  self->read();
                  // Text sent before this point is still waiting in m_outbox, because flush
                  // returns early until m_open is set.
                  self->flush();
                });
              });
        });
  }

  void send(std::string text) override {
    if (m_finished || m_closeRequested) return;
    m_outbox.push_back(std::move(text));
    flush();
  }

  void close() override {
    if (m_finished || m_closeRequested) return;
    m_closeRequested = true;
    // No close frame can go out before the handshake, so the TCP stream is closed instead, and a
    // pending connect or handshake fails into finish.
    if (!m_open) {
      beast::get_lowest_layer(m_stream).close();
      return;
    }
    flush();
  }

  void detach() override { m_handlers = {}; }
  bool isOpen() const override { return m_open && !m_finished; }
  std::size_t queued() const override { return m_outbox.size(); }

 private:
  void read() {
    auto self = shared_from_this();
    m_stream.async_read(m_buffer, [self](error_code error, std::size_t) {
      if (error) {
        // Only error::closed means that a close handshake took place, so reason() is consulted in
        // that case alone.
        int code = error == websocket::error::closed ? static_cast<int>(self->m_stream.reason().code) : 0;
        return self->finish(code, error.message());
      }
      std::string text = beast::buffers_to_string(self->m_buffer.data());
      self->m_buffer.consume(self->m_buffer.size());
      if (self->m_handlers.message) self->m_handlers.message(text);
      if (!self->m_finished) self->read();
    });
  }

  // One write at a time; the close frame goes after everything queued.
  void flush() {
    if (!m_open || m_writing || m_finished) return;
    auto self = shared_from_this();
    if (m_outbox.empty()) {
      if (m_closeRequested && !m_closeSent) {
        // Setting m_writing as well keeps flush from starting anything else while the close is in
        // progress.
        m_closeSent = m_writing = true;
        m_stream.async_close(websocket::close_code::normal, [self](error_code) { self->m_writing = false; });
      }
      return;
    }
    m_writing = true;
    // asio::buffer refers to the queued string without copying it. A push_back on a deque leaves
    // existing elements where they are, so send may queue more text during the write.
    m_stream.async_write(asio::buffer(m_outbox.front()), [self](error_code error, std::size_t) {
      self->m_writing = false;
      if (error) return self->finish(0, "write: " + error.message());
      self->m_outbox.pop_front();
      self->flush();
    });
  }

  void finish(int code, const std::string& why) {
    // A lost connection can fail both the pending read and the pending write; the first to arrive
    // sets the code and reason, and the second is ignored.
    if (m_finished) return;
    m_finished = true;
    m_open = false;
    m_outbox.clear();
    error_code ignored;
    beast::get_lowest_layer(m_stream).socket().close(ignored);
    // Moved to a local so that m_handlers can be emptied before the call. After detach it is empty
    // and nothing is reported.
    auto closed = std::move(m_handlers.closed);
    m_handlers = {};
    if (closed) closed(code, why);
  }

  tcp::resolver m_resolver;
  websocket::stream<beast::tcp_stream> m_stream;
  beast::flat_buffer m_buffer;
  std::string m_host;
  int m_port;
  Handlers m_handlers;
  std::deque<std::string> m_outbox;
  bool m_open = false;
  bool m_writing = false;
  bool m_closeRequested = false;
  bool m_closeSent = false;
  bool m_finished = false;
};

}  // namespace

std::shared_ptr<PresenceSocket> PresenceSocket::connect(ClientLoop& loop, const std::string& host, int port,
                                                        Handlers handlers) {
  auto socket = std::make_shared<Socket>(loop, host, port, std::move(handlers));
  socket->start();
  return socket;
}

}  // namespace lanternby::bots
