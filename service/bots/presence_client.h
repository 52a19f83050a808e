// A presence connection read frame by frame, with time limits: for protocol tests and tools
// that script one connection at a time. Each client runs its own loop while it waits.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "service/bots/client_loop.h"
#include "service/bots/presence_socket.h"

namespace lanternby::bots {

class PresenceClient {
 public:
  // Nothing when the WebSocket could not be opened within the time.
  static std::unique_ptr<PresenceClient> open(const std::string& host, int port,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~PresenceClient();

  void send(const std::string& text);
  // The next frame, or nothing when none came in time (or the connection closed).
  std::optional<std::string> next(std::chrono::milliseconds timeout);
  // Waits for the peer to close; true when it did within the time.
  bool waitClosed(std::chrono::milliseconds timeout);
  bool closed() const { return m_closed; }
  int closeCode() const { return m_closeCode; }
  void close();

 private:
  PresenceClient() = default;
  ClientLoop m_loop;
  std::shared_ptr<PresenceSocket> m_socket;
  std::deque<std::string> m_inbox;
  bool m_open = false;
  bool m_closed = false;
  int m_closeCode = 0;
};

}  // namespace lanternby::bots
