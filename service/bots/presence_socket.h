// A presence WebSocket client connection ("ws://HOST:PORT/presence") on a ClientLoop. All
// calls and handlers run on the loop's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lanternby::bots {

class ClientLoop;

class PresenceSocket {
 public:
  struct Handlers {
    std::function<void()> opened;
    std::function<void(const std::string& text)> message;
    // closeCode is the peer's close frame code, 0 when the connection just broke.
    std::function<void(int closeCode, const std::string& why)> closed;
  };

  static std::shared_ptr<PresenceSocket> connect(ClientLoop& loop, const std::string& host, int port,
                                                 Handlers handlers);
  virtual ~PresenceSocket() = default;

  // Queued until the connection is open; dropped once it closed.
  virtual void send(std::string text) = 0;
  // A normal close after what is queued.
  virtual void close() = 0;
  // No handler is called any more (the owner is going away).
  virtual void detach() = 0;
  virtual bool isOpen() const = 0;
  // Frames not yet handed to the socket (the one being written included).
  virtual std::size_t queued() const = 0;
};

}  // namespace lanternby::bots
