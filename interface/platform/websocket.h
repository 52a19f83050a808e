// WebSocket client connections carrying text frames.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby {

enum class SocketState { Connecting, Open, Closing, Closed };

struct WebSocketCallbacks {
  std::function<void()> onOpen;
  std::function<void(std::string_view text)> onMessage;
  std::function<void()> onError;
  std::function<void(int code, std::string_view reason)> onClose;
};

class WebSocketConnection {
 public:
  // Destroying a connection closes it and guarantees no further callback.
  virtual ~WebSocketConnection() = default;
  virtual bool send(std::string_view text) = 0;  // false when not open or the send failed
  virtual void close(int code = 1000, std::string_view reason = {}) = 0;
  virtual SocketState state() = 0;
};

class WebSocketFactory {
 public:
  virtual ~WebSocketFactory() = default;
  // Fails when the platform refuses to create the socket (a malformed address, say).
  virtual Result<std::unique_ptr<WebSocketConnection>> open(std::string_view url, WebSocketCallbacks callbacks) = 0;
};

}  // namespace lanternby
