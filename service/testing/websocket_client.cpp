/*
 * Speaks the client side of WebSocket over a blocking loopback socket. Connecting sends an HTTP
 * upgrade and waits for the 101 answer; after that, frames are cut from m_buffer, which collects
 * raw bytes from the socket. Reads go from receiveText through readFrame to fill and share one
 * deadline per call. Pings and close frames are handled only while a caller is receiving, so a
 * test that never reads answers neither. m_closeSent records our half of the close handshake,
 * m_closed the end of the connection.
 */
#include "service/testing/websocket_client.h"

#include "common/base64.h"
#include "service/base/json.h"
#include "service/base/random.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lanternby::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting without limit.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(left < 0 ? 0 : left);
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a closed
// peer into an error instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::unique_ptr<WebSocketClient> WebSocketClient::connect(int port, std::string& why, std::string_view path,
                                                          std::vector<std::pair<std::string, std::string>> headers) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    why = "connect failed";
    return nullptr;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The client owns the descriptor from here on, so later failures just return and leave closing
  // it to the destructor.
  std::unique_ptr<WebSocketClient> client(new WebSocketClient(fd));

  std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
                        "13\r\nSec-WebSocket-Key: " +
                        base64::encodeStandard(randomBytes(16)) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  if (!sendAll(fd, request)) {
    why = "send failed";
    return nullptr;
  }
  auto deadline = Clock::now() + std::chrono::seconds(10);
  std::size_t headEnd;
  while ((headEnd = client->m_buffer.find("\r\n\r\n")) == std::string::npos) {
    // Asks for at least one byte more than is buffered, so each round makes progress or fails.
    if (!client->fill(client->m_buffer.size() + 1, deadline)) {
      why = "no handshake answer";
      return nullptr;
    }
  }
  std::string head = client->m_buffer.substr(0, headEnd);
  // Bytes behind the blank line stay buffered, since the server may send its first frame together
  // with the handshake answer.
  client->m_buffer.erase(0, headEnd + 4);
  if (!head.starts_with("HTTP/1.1 101")) {
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 403 Forbidden" gives "status 403".
    why = "status " + head.substr(9, 3);
    return nullptr;
  }
  return client;
}

WebSocketClient::~WebSocketClient() {
  close();
  ::close(m_fd);
}

void WebSocketClient::close() {
  if (m_closed || m_closeSent) return;
  // The payload is the close code in network byte order: 0x03E8 is 1000. m_closed stays false
  // until the peer answers or the socket ends.
  m_closeSent = sendFrame(8, std::string("\x03\xE8", 2));
}

// `bytes` is the total size the buffer must reach, not an amount to add. A timeout returns false
// but leaves the connection open and the buffered bytes in place; the end of the stream or a
// receive error also sets m_closed.
bool WebSocketClient::fill(std::size_t bytes, Clock::time_point deadline) {
  char chunk[16 * 1024];
  while (m_buffer.size() < bytes) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, remainingMs(deadline)) != 1) return false;
    ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
      m_closed = true;
      return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Sends the payload as one final, masked frame. Lengths up to 125 fit in the second byte; 126 and
// 127 there announce a 2-byte or 8-byte length. A 300-byte text therefore starts with 0x81 0xFE
// 0x01 0x2C.
bool WebSocketClient::sendFrame(int opcode, std::string_view payload) {
  std::string frame;
  frame.push_back(static_cast<char>(0x80 | opcode));
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
  }
  // The protocol requires clients to mask each frame with a fresh key; the receiver undoes it with
  // the same XOR.
  auto mask = randomBytes(4);
  frame.append(reinterpret_cast<const char*>(mask.data()), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return sendAll(m_fd, frame);
}

bool WebSocketClient::sendText(std::string_view text) { return sendFrame(1, text); }
bool WebSocketClient::sendBinary(std::string_view bytes) { return sendFrame(2, bytes); }

// Nothing is removed from the buffer until the whole frame has arrived, so after a timeout the
// next call starts again at the same frame. For length bytes 126, 0x01, 0x2C the payload is 300,
// the header 4, and 304 bytes are needed.
bool WebSocketClient::readFrame(int& opcode, bool& fin, std::string& payload, Clock::time_point deadline) {
  if (!fill(2, deadline)) return false;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(m_buffer[i]); };
  fin = (byte(0) & 0x80) != 0;
  opcode = byte(0) & 0x0F;
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t header = 2;
  if (length == 126) {
    if (!fill(4, deadline)) return false;
    length = (byte(2) << 8) | byte(3);
    header = 4;
  } else if (length == 127) {
    if (!fill(10, deadline)) return false;
    length = 0;
    for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
    header = 10;
  }
  if (!fill(header + length, deadline)) return false;
  payload = m_buffer.substr(header, length);
  m_buffer.erase(0, header + length);
  return true;
}

std::optional<std::string> WebSocketClient::receiveText(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string message;
  while (!m_closed) {
    int opcode;
    bool fin;
    std::string payload;
    if (!readFrame(opcode, fin, payload, deadline)) return std::nullopt;
    if (opcode == 9) {
      // A pong has to carry the ping's payload back. Control frames may arrive between the
      // fragments of a message, so `message` is left alone.
      sendFrame(10, payload);
    } else if (opcode == 8) {
      // Bytes 0x03 0xE8 give 1000. A close frame without a code is reported as 1005, the value
      // reserved for that case.
      m_closeCode = payload.size() >= 2
                        ? (static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1])
                        : 1005;
      if (!m_closeSent) sendFrame(8, payload.substr(0, 2));
      m_closed = true;
      return std::nullopt;
    } else if (opcode == 1 || opcode == 0) {
      // Opcode 0 continues an earlier fragment; the message is complete only at the frame with the
      // final bit.
      message += payload;
      if (fin) return message;
    }
  }
  return std::nullopt;
}

// The timeout covers the whole search, not each message. Messages of other types, and texts that
// are not JSON objects, are dropped and cannot be received later.
std::optional<std::string> WebSocketClient::receiveType(std::string_view type, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    auto text = receiveText(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!text) return std::nullopt;
    auto json = parseJsonObject(*text);
    if (json && jsonText(*json, "t") == std::string(type)) return text;
  }
  return std::nullopt;
}

std::optional<int> WebSocketClient::waitClosed(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!m_closed && Clock::now() < deadline)
    receiveText(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  if (!m_closed) return std::nullopt;
  // Text that arrives during the wait is discarded. 1006 is the reserved code for a connection
  // that ended without a close frame.
  return m_closeCode.value_or(1006);
}

}  // namespace lanternby::testing
