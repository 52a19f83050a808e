// HTTP/1.1 listeners and sessions (Boost.Beast). Presence upgrades are handed to
// websocket_session.cpp; everything else goes to the listener's RequestHandler.

#include "service/net/server.h"
#include "service/net/repeating_timer.h"

#include "service/net/accept_backoff.h"
#include "service/net/connection_registry.h"
#include "service/net/http_conversion.h"
#include "service/net/websocket_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <array>
#include <cctype>
#include <csignal>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace lanternby::net {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A byte range of a file as a message body, read in pieces while it is written.
struct FileRangeBody {
  // Opened and filled in by respond(). The writer below trusts offset and length as given and does
  // not compare them with the size of the file.
  struct value_type {
    beast::file file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  // Beast calls init once, then get for each piece until the flag in the result is false or it
  // returns none.
  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& body) : m_body(body), m_remaining(body.length) {}

    void init(beast::error_code& error) { m_body.file.seek(m_body.offset, error); }

    // Each call refills the same buffer, which works because Beast asks for the next piece after
    // the last one is written. With full reads, a length of 40,000 goes out as 16,384, 16,384 and
    // 7,232 bytes, flagged true, true, false.
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& error) {
      std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, sizeof m_buffer));
      // Reached for an empty range; a longer one ends through the false flag below, without
      // another call.
      if (wanted == 0) {
        error = {};
        return boost::none;
      }
      std::size_t got = m_body.file.read(m_buffer, wanted, error);
      if (error) return boost::none;
      if (got == 0) {
        error = http::error::short_read;  // the file shrank under us
        return boost::none;
      }
      // Counts what was read, not what was wanted, so a short read just leads to one more piece.
      m_remaining -= got;
      return {{const_buffers_type(m_buffer, got), m_remaining > 0}};
    }

   private:
    value_type& m_body;
    std::uint64_t m_remaining;
    char m_buffer[16 * 1024];
  };
};

// Order matters: set() replaces a field of the same name, so a handler's header can override the
// server name, and keep_alive comes last so that the connection header agrees with what the
// session will do.
template <class Body>
void applyHead(http::response<Body>& message, const HttpResponse& response, unsigned version, bool keepAlive) {
  message.version(version);
  message.result(static_cast<unsigned>(response.status));
  message.set(http::field::server, "lanternby-service");
  for (const auto& [name, value] : response.headers) message.set(name, value);
  message.keep_alive(keepAlive);
}

// The code is inserted without JSON escaping, so pass plain words without quotes or backslashes.
std::string errorJson(std::string_view code) { return "{\"error\":\"" + std::string(code) + "\"}"; }

HttpResponse plainError(int status, std::string_view code) {
  HttpResponse response;
  response.status = status;
  response.body = errorJson(code);
  response.setHeader("content-type", "application/json; charset=utf-8");
  response.closeConnection = true;
  return response;
}

}  // namespace

// One io_context per I/O thread: a connection lives on one thread for its whole life, so its
// handlers need no strand, and the hub hands a thread all its frames of a task in one post.
struct IoThread {
  // The hint of 1 tells Asio that a single thread runs this context.
  asio::io_context context{1};
  // Without this guard run() would return as soon as a thread had no connection, so the loops end
  // through Server::stop().
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
};

// Declaration order counts: io comes first because context, signals, the acceptors and the timers
// all refer to it, and it is destroyed after them.
struct Server::State {
  State(int threadCount, ServerLimits serverLimits)
      : io(makeThreads(threadCount)),
        context(io.front()->context),
        limits(serverLimits),
        registry(AdmissionLimits{serverLimits.maxConnections, serverLimits.maxConnectionsPerAddress,
                                 serverLimits.maxUnfinished, serverLimits.maxUnfinishedPerAddress,
                                 serverLimits.unfinishedStaleAfter},
                 serverLimits.maxQueuedBytesTotal),
        signals(context, SIGINT, SIGTERM) {}

  // Makes at least one thread even for a count of zero or less, because the constructor takes
  // io.front() and nextContext() divides by the size.
  static std::vector<std::unique_ptr<IoThread>> makeThreads(int count) {
    std::vector<std::unique_ptr<IoThread>> threads;
    for (int i = 0; i < std::max(1, count); ++i) threads.push_back(std::make_unique<IoThread>());
    return threads;
  }

  // The thread the next connection goes to, in turn.
  asio::io_context& nextContext() { return io[nextThread++ % io.size()]->context; }

  std::vector<std::unique_ptr<IoThread>> io;
  asio::io_context& context;  // the first thread's: listeners, timers, signals
  // Atomic because listen() may advance it on the caller's thread while accept handlers advance it
  // on the first I/O thread.
  std::atomic<std::size_t> nextThread{0};
  ServerLimits limits;
  ConnectionRegistry registry;
  asio::signal_set signals;
  // Guards the two lists below, nothing else.
  std::mutex mutex;
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  // The owning references of the repeating timers: repeatOn holds them weakly, so a timer taken
  // out of this list stops repeating.
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
};

namespace {

// One HTTP connection. Each request goes through readHead, onHead, readBody, onBody, respond and
// write, and then back to readHead or on to shutdown. There is one such chain at a time, and its
// pending handler holds the shared pointer that keeps the session alive; when a step starts
// nothing new, the session goes away. An upgrade leaves the chain in onHead, taking the stream and
// the ticket along.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, std::unique_ptr<ConnectionTicket> ticket, Server::State& state,
              RequestHandler& handler, PresenceTransport* presence)
      : m_stream(std::move(socket)),
        m_ticket(std::move(ticket)),
        m_state(state),
        m_handler(handler),
        m_presence(presence) {}

  void start() {
    // Closed from outside if it is still without a whole head when its place is needed.
    m_ticket->onEvict([weak = weak_from_this(), executor = m_stream.get_executor()] {
      // Posted because the stream may be touched on its own thread alone. The session is held
      // weakly, as it owns the ticket and must not be kept alive by it. Closing makes the pending
      // read fail, which ends the chain.
      asio::post(executor, [weak] {
        if (auto self = weak.lock()) self->m_stream.close();
      });
    });
    // The accept handler runs on the first I/O thread, while this socket may belong to another;
    // dispatch moves the work there.
    asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->readHead(); });
  }

 private:
  void readHead() {
    // A Beast parser handles one message, so each request gets a new one. m_buffer stays, since it
    // may already hold the start of the next request.
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(m_state.limits.maxHeaderBytes));
    // The real limit depends on the route; it is applied once the head is known.
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // The first head must arrive within requestTimeout; later ones may wait for idleTimeout, as
    // the connection is then idle between requests.
    m_stream.expires_after(m_first ? m_state.limits.requestTimeout : m_state.limits.idleTimeout);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onHead(error); });
  }

  void onHead(beast::error_code error) {
    m_first = false;
    // The one head error that gets an answer. The request's version may not be known yet, so 11
    // (HTTP/1.1) is used. Timeouts, disconnects and malformed heads just end the connection.
    if (error == http::error::header_limit) {
      respond(plainError(431, "headers-too-large"), 11, false);
      return;
    }
    if (error) {
      shutdown();
      return;
    }
    // The connection now has a whole head behind it and stops counting as unfinished. On a
    // kept-alive connection this runs again for each request.
    m_ticket->finished();
    // A new deadline that covers the rest of the request, including the interim 100 answer;
    // readBody does not extend it.
    m_stream.expires_after(m_state.limits.requestTimeout);
    auto& head = m_parser->get();
    // Made before the body is read, so refuseUpgrade and bodyLimit decide on the head alone.
    HttpRequest request = toHttpRequest(head, m_ticket->address());

    if (beast::websocket::is_upgrade(head)) {
      if (!m_presence) {
        respond(plainError(404, "not-found"), head.version(), false);
        return;
      }
      if (auto refusal = m_handler.refuseUpgrade(request)) {
        refusal->closeConnection = true;
        respond(std::move(*refusal), head.version(), false);
        return;
      }
      // The stream and the ticket move out here, so nothing may use them afterwards. The limits go
      // by reference and have to outlive the new session.
      startWebSocketSession(std::move(m_stream), m_parser->release(), std::move(m_ticket), m_state.registry,
                            *m_presence, m_state.limits);
      return;
    }

    std::size_t limit = m_handler.bodyLimit(request);
    // Refuses a declared length before reading any of it: with a limit of 0, a Content-Length of 5
    // gets 413 and one of 0 passes. A chunked body declares no length and is caught by the
    // parser's limit, in onBody.
    if (m_parser->content_length() && *m_parser->content_length() > limit) {
      m_lingering = true;
      respond(plainError(413, "body-too-large"), head.version(), false);
      return;
    }
    m_parser->body_limit(limit);
    // Comes after the length check, so a client that waits for permission gets the 413 instead of
    // a 100 followed by a refusal. The shared interim message has to live until its write ends.
    if (auto expect = head[http::field::expect]; beast::iequals(expect, "100-continue")) {
      auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
      http::async_write(m_stream, *interim, [self = shared_from_this(), interim](beast::error_code error, std::size_t) {
        if (error) return self->shutdown();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->onBody(error); });
  }

  void onBody(beast::error_code error) {
    // The body grew past the route's limit while being read, as a chunked one can. The peer may
    // still be sending, hence the lingering close.
    if (error == http::error::body_limit) {
      m_lingering = true;
      respond(plainError(413, "body-too-large"), 11, false);
      return;
    }
    if (error) {
      shutdown();
      return;
    }
    // Takes the message out of the parser, which is not used again until readHead replaces it.
    http::request<http::string_body> message = m_parser->release();
    HttpRequest request = toHttpRequest(message, m_ticket->address());
    request.body = std::move(message.body());
    // Runs on this connection's I/O thread, so a slow handler holds up every other connection on
    // that thread.
    HttpResponse response = m_handler.handle(request);
    bool keepAlive = message.keep_alive() && !response.closeConnection;
    bool head = message.method() == http::verb::head;
    respond(std::move(response), message.version(), keepAlive, head);
  }

  // Sends a file range, a head without body, or a string body. It goes by keepAlive and does not
  // look at response.closeConnection, so callers must take that into account, as onBody does.
  void respond(HttpResponse response, unsigned version, bool keepAlive, bool headOnly = false) {
    if (response.file && !headOnly) {
      auto message = std::make_shared<http::response<FileRangeBody>>();
      beast::error_code error;
      // Opened before any of the head is sent, while the answer can still become a 404. The nested
      // call carries no file, so it goes no deeper.
      message->body().file.open(response.file->path.c_str(), beast::file_mode::scan, error);
      if (error) {
        respond(plainError(404, "not-found"), version, keepAlive);
        return;
      }
      message->body().offset = response.file->offset;
      message->body().length = response.file->length;
      applyHead(*message, response, version, keepAlive);
      message->content_length(response.file->length);
      write(message, keepAlive);
      return;
    }
    // A HEAD answer states the length the full answer would have, without opening the file. An
    // explicit contentLength wins, then the file range, then the body: with none set and a range
    // of 500 bytes it says 500.
    if (headOnly) {
      auto message = std::make_shared<http::response<http::empty_body>>();
      applyHead(*message, response, version, keepAlive);
      std::uint64_t length =
          response.contentLength.value_or(response.file ? response.file->length : response.body.size());
      message->content_length(length);
      write(message, keepAlive);
      return;
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    applyHead(*message, response, version, keepAlive);
    message->body() = std::move(response.body);
    // Sets Content-Length from the body, so the body must be in place first.
    message->prepare_payload();
    write(message, keepAlive);
  }

  template <class Message>
  void write(std::shared_ptr<Message> message, bool keepAlive) {
    m_stream.expires_after(m_state.limits.requestTimeout);
    // async_write keeps a reference to the message, so the handler holds the shared pointer until
    // the write is over.
    http::async_write(m_stream, *message,
                      [self = shared_from_this(), message, keepAlive](beast::error_code error, std::size_t) {
                        if (error || !keepAlive) return self->shutdown();
                        self->readHead();
                      });
  }

  // Ends the sending side first, so the peer sees the end of the answer. Without lingering the
  // socket then closes at once.
  void shutdown() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (m_lingering) {
      // The peer may still be sending the body we refused: read and drop it for a while,
      // so it gets to read our answer instead of a reset.
      m_lingering = false;
      // One deadline for the whole drain: drain() does not renew it, so a peer that keeps sending
      // cannot stretch it.
      m_stream.expires_after(std::chrono::seconds(2));
      drain();
      return;
    }
    m_stream.close();
  }

  void drain() {
    m_stream.async_read_some(asio::buffer(m_discard),
                             [self = shared_from_this()](beast::error_code error, std::size_t got) {
                               // Stops at the end of input, on the deadline, or past
                               // kMaxDrainBytes. The test follows the read, so the total may
                               // exceed the cap by up to one buffer.
                               self->m_drained += got;
                               if (error || self->m_drained > kMaxDrainBytes) return self->m_stream.close();
                               self->drain();
                             });
  }

  static constexpr std::size_t kMaxDrainBytes = 16 * 1024 * 1024;

  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  std::unique_ptr<ConnectionTicket> m_ticket;
  Server::State& m_state;
  RequestHandler& m_handler;
  // Null on a listener without WebSockets; upgrades there get 404.
  PresenceTransport* m_presence;
  bool m_first = true;
  bool m_lingering = false;
  std::size_t m_drained = 0;
  std::array<char, 16 * 1024> m_discard;
};

// Keeps one accept pending per listener: each completion starts the next, directly or after a
// pause. Closing the acceptor ends the chain. The handler, the transport and the state are held by
// plain reference or pointer and must outlive it.
void accept(Server::State& state, std::shared_ptr<tcp::acceptor> acceptor, RequestHandler& handler,
            PresenceTransport* presence, std::shared_ptr<AcceptBackoff> backoff = std::make_shared<AcceptBackoff>()) {
  // The new socket is bound to the chosen thread's context, while this handler runs on the
  // acceptor's.
  acceptor->async_accept(state.nextContext(), [&state, acceptor, &handler, presence, backoff](beast::error_code error,
                                                                                              tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (error) {
      // Some errors call for a pause before trying again; the others fall through to the next
      // accept at once. The wait's handler holds the timer, which would otherwise be destroyed and
      // cancel it.
      if (auto pause = backoff->afterError(error.value())) {
        auto timer = std::make_shared<asio::steady_timer>(acceptor->get_executor(), *pause);
        timer->async_wait([&state, acceptor, &handler, presence, backoff, timer](beast::error_code waitError) {
          if (!waitError && acceptor->is_open()) accept(state, acceptor, handler, presence, backoff);
        });
        return;
      }
    } else {
      backoff->succeeded();
      beast::error_code ignored;
      std::string address = socket.remote_endpoint(ignored).address().to_string();
      if (auto ticket = state.registry.admit(address))
        std::make_shared<HttpSession>(std::move(socket), std::move(ticket), state, handler, presence)->start();
      else
        socket.close(ignored);  // over the connection limits
    }
    accept(state, acceptor, handler, presence, backoff);
  });
}

}  // namespace

Server::Server(int threads, ServerLimits limits) : m_state(std::make_unique<State>(threads, limits)) {}

// Defined here because unique_ptr needs the complete State to destroy it.
Server::~Server() = default;

ApiResult<int> Server::listen(const std::string& host, int port, RequestHandler& handler, PresenceTransport* presence) {
  beast::error_code error;
  auto address = asio::ip::make_address(host, error);
  // Takes a numeric address; names are not resolved.
  if (error) return apiError("not an IP address: " + host, 400);
  auto acceptor = std::make_shared<tcp::acceptor>(m_state->context);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  // Each step runs if the ones before it succeeded, so the message reports the first failure. The
  // acceptor closes itself on that return.
  acceptor->open(endpoint.protocol(), error);
  // Lets a restarted service bind while old connections on the port are still in TIME_WAIT.
  if (!error) acceptor->set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor->bind(endpoint, error);
  if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error) return apiError("cannot listen on " + host + ":" + std::to_string(port) + ": " + error.message(), 500);
  // Read back from the socket because port 0 lets the system choose.
  int bound = acceptor->local_endpoint().port();
  {
    std::lock_guard lock(m_state->mutex);
    m_state->acceptors.push_back(acceptor);
  }
  accept(*m_state, acceptor, handler, presence);
  return bound;
}

// The first call comes after one period, on the first I/O thread. The next wait starts when fn
// returns: with a period of 1,000 ms and an fn that takes 200 ms, calls start about 1,200 ms
// apart.
void Server::every(std::chrono::milliseconds period, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(m_state->context);
  {
    std::lock_guard lock(m_state->mutex);
    m_state->timers.push_back(timer);
  }
  repeatOn(timer, period, std::move(fn))();
}

void Server::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(m_state->context, delay);
  // The handler owns the timer, so this one needs no place in the timers list.
  timer->async_wait([timer, fn = std::move(fn)](beast::error_code error) {
    if (!error) fn();
  });
}

void Server::run(std::function<void(int)> onSignal) {
  // Armed once, so a second signal does not call onSignal again; as the signal set stays
  // registered, it does not kill the process either.
  m_state->signals.async_wait([onSignal = std::move(onSignal)](beast::error_code error, int signal) {
    if (!error) onSignal(signal);
  });
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread serves the first context itself.
  for (std::size_t i = 1; i < m_state->io.size(); ++i)
    pool.emplace_back([thread = m_state->io[i].get()] { thread->context.run(); });
  m_state->context.run();
  for (auto& thread : pool) thread.join();
}

void Server::stopAccepting() {
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  {
    std::lock_guard lock(m_state->mutex);
    acceptors = m_state->acceptors;
  }
  for (auto& acceptor : acceptors) {
    // Closes on the acceptor's own thread, as it is not safe to share. This aborts the pending
    // accept; an accept loop in a pause finds the acceptor closed when it wakes. Open connections
    // go on.
    asio::dispatch(acceptor->get_executor(), [acceptor] {
      beast::error_code ignored;
      acceptor->close(ignored);
    });
  }
}

void Server::closeWebSockets(presence::CloseCode code) { m_state->registry.closeWebSockets(code); }

std::size_t Server::openWebSockets() const { return m_state->registry.openWebSockets(); }

// May be called from any thread. Handlers still queued are not run, so connections are cut off
// rather than finished.
void Server::stop() {
  for (auto& thread : m_state->io) thread->context.stop();
}

// Does not lower a limit that is already higher. With a soft limit of 1,024, a hard limit of 4,096
// and 11,024 wanted, an unprivileged process ends at 4,096. Returns 0 if the limit cannot be read.
std::size_t raiseDescriptorLimit(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  auto target = static_cast<rlim_t>(wanted);
  if (limit.rlim_cur >= target) return static_cast<std::size_t>(limit.rlim_cur);
  if (limit.rlim_max < target) {
    // Raising the hard limit needs the privilege to; without it, go as far as it allows.
    rlimit raised{target, target};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return wanted;
  }
  limit.rlim_cur = std::min(target, limit.rlim_max);
  // If even this fails, reads the limit back so that the result is what is in force, not what was
  // asked for.
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace lanternby::net

namespace lanternby::net {

ServerLimits fitDescriptorLimit(ServerLimits limits) {
  std::size_t available = raiseDescriptorLimit(limits.maxConnections + kSpareDescriptors);
  // Holds back the spare descriptors, or half of what there is when that is too little: 4,096
  // leaves 3,072 sockets and 1,500 leaves 750. Both rules give 1,024 at 2,048.
  std::size_t sockets = available > 2 * kSpareDescriptors ? available - kSpareDescriptors : available / 2;
  if (sockets >= limits.maxConnections) return limits;
  // Scales in proportion, multiplying first so the integer division does not round to zero early,
  // and keeps at least 1. With 3,072 sockets for 10,000, a cap of 9,000 becomes 2,764. The return
  // above ensures the divisor is not zero.
  auto scaled = [&](std::size_t cap) { return std::max<std::size_t>(1, cap * sockets / limits.maxConnections); };
  limits.maxConnectionsPerAddress = scaled(limits.maxConnectionsPerAddress);
  limits.maxUnfinished = scaled(limits.maxUnfinished);
  limits.maxUnfinishedPerAddress = scaled(limits.maxUnfinishedPerAddress);
  // Set last, because scaled() reads the old value through its reference.
  limits.maxConnections = sockets;
  return limits;
}

}  // namespace lanternby::net
