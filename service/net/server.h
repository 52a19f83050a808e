#pragma once

// The network side of the service: HTTP/1.1 listeners and the presence WebSocket, on a small
// pool of threads. Boost.Beast stays inside service/net/*.cpp; this header names none of it.

#include "service/api/http_message.h"
#include "service/base/result.h"
#include "service/presence/hub.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lanternby::net {

// Answers HTTP requests. Called on pool threads, possibly several at once.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // The largest body accepted for a request with this head (its body is still empty).
  virtual std::size_t bodyLimit(const HttpRequest& head) const = 0;
  virtual HttpResponse handle(const HttpRequest&) = 0;
  // For a WebSocket upgrade request: nothing to accept it as a presence connection, or the
  // answer that refuses it.
  virtual std::optional<HttpResponse> refuseUpgrade(const HttpRequest&) = 0;
};

// Receives what happens on presence connections, in order per connection. Called on the
// connection's own strand; implementations hand the events on to the hub's loop.
class PresenceTransport {
 public:
  virtual ~PresenceTransport() = default;
  // The sink stays valid as long as the transport keeps the shared pointer.
  virtual void opened(presence::ConnectionId, std::shared_ptr<presence::ConnectionSink>) = 0;
  virtual void received(presence::ConnectionId, std::string text) = 0;
  virtual void closed(presence::ConnectionId) = 0;
};

struct ServerLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  // Frames above this are refused by the transport itself; the hub applies its own, smaller limit.
  std::size_t maxFrameBytes = 64 * 1024;
  // A presence connection that lets this much unsent output pile up is dropped.
  std::size_t maxQueuedBytes = 4 * 1024 * 1024;
  // All presence connections together: past this, those holding the most are dropped first.
  std::size_t maxQueuedBytesTotal = 256 * 1024 * 1024;
  std::chrono::milliseconds requestTimeout{15'000};  // to receive a whole request
  std::chrono::milliseconds idleTimeout{60'000};     // keep-alive between requests
  std::size_t maxConnections = 10'000;               // open sockets, HTTP and WebSocket
  std::size_t maxConnectionsPerAddress = 4'096;
  // Sockets that have not yet sent a whole request head. What lies above maxUnfinished is kept
  // for connections that have, so partial heads cannot take every socket.
  std::size_t maxUnfinished = 9'000;
  // Past this many from one address, a newcomer from it closes the oldest that has waited
  // unfinishedStaleAfter (see AdmissionLimits).
  std::size_t maxUnfinishedPerAddress = 1'024;
  std::chrono::milliseconds unfinishedStaleAfter{2'000};
};

// Raises this process's limit of open descriptors to `wanted` (or as close to it as the hard
// limit allows). Returns the limit now in force.
std::size_t raiseDescriptorLimit(std::size_t wanted);

// Descriptors kept beyond the socket cap: the database, listeners, files being served.
constexpr std::size_t kSpareDescriptors = 1'024;

// Raises the descriptor limit to what the socket caps need; where the system allows fewer, the
// caps shrink to fit, so the service refuses sockets instead of running out of descriptors.
ServerLimits fitDescriptorLimit(ServerLimits);

class Server {
 public:
  Server(int threads, ServerLimits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (port 0 picks a free one) and accepts connections once run() starts.
  // Returns the bound port. `presence` may be null (no WebSocket on this listener).
  ApiResult<int> listen(const std::string& host, int port, RequestHandler&, PresenceTransport* presence);

  // Runs fn on a pool thread every `period`, until stop().
  void every(std::chrono::milliseconds period, std::function<void()> fn);
  // Runs fn on a pool thread once, after `delay`.
  void after(std::chrono::milliseconds delay, std::function<void()> fn);

  // Serves on `threads` threads (this one included) until stop(). SIGINT and SIGTERM call
  // onSignal once, on a pool thread.
  void run(std::function<void(int signal)> onSignal);

  void stopAccepting();
  // Sends a close frame with the code to every open presence connection.
  void closeWebSockets(presence::CloseCode);
  std::size_t openWebSockets() const;
  void stop();

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

// One thread running posted work in order: the presence hub's strand.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void post(std::function<void()>);
  void every(std::chrono::milliseconds period, std::function<void()> fn);
  void start();
  // Finishes the work already posted, then joins the thread.
  void stop();
  bool runningInLoop() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace lanternby::net
