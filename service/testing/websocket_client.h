#pragma once

// A small blocking WebSocket client (RFC 6455) for tests: text frames, masking, fragments,
// ping answers and the close handshake. Enough to speak the presence channel.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanternby::testing {

class WebSocketClient {
 public:
  // Opens ws://127.0.0.1:port/path. On refusal `why` holds "status NNN" or the transport error.
  static std::unique_ptr<WebSocketClient> connect(int port, std::string& why, std::string_view path = "/presence",
                                                  std::vector<std::pair<std::string, std::string>> headers = {});
  ~WebSocketClient();

  bool sendText(std::string_view text);
  bool sendBinary(std::string_view bytes);
  // The next text message; nothing on timeout or once the connection closed.
  std::optional<std::string> receiveText(std::chrono::milliseconds timeout);
  // Skips messages until one whose "t" member is `type`; nothing if none came in time.
  std::optional<std::string> receiveType(std::string_view type, std::chrono::milliseconds timeout);
  // Waits for the server's close frame (or the end of the socket); the code it carried.
  std::optional<int> waitClosed(std::chrono::milliseconds timeout);
  bool closed() const { return m_closed; }
  // Starts the close handshake with a normal close (1000); waitClosed reads the server's answer.
  void close();

 private:
  explicit WebSocketClient(int fd) : m_fd(fd) {}
  bool sendFrame(int opcode, std::string_view payload);
  // Reads one frame; false on timeout or error.
  bool readFrame(int& opcode, bool& fin, std::string& payload, std::chrono::steady_clock::time_point deadline);
  bool fill(std::size_t bytes, std::chrono::steady_clock::time_point deadline);

  int m_fd;
  std::string m_buffer;
  bool m_closed = false;
  bool m_closeSent = false;
  std::optional<int> m_closeCode;
};

}  // namespace lanternby::testing
