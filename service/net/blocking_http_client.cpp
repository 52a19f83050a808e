/*
 * Sends one HTTP/1.x request over a fresh connection and blocks until the answer is complete or
 * the deadline passes. sendRequest splits the URL, connects, writes the request, reads until the
 * peer closes and only then parses the collected bytes. The sockets are non-blocking, and poll
 * does the waiting with whatever time is left, so connecting, sending and reading share one
 * deadline. sendRaw takes the same path but leaves out the URL, the request building and the
 * parsing.
 */
#include "service/net/blocking_http_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace lanternby::net {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor, so every early return after a successful connect closes it. Copying is
// deleted because two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because poll takes a negative timeout to mean waiting without end. With zero
  // it still reports a socket that is ready at this moment.
  return static_cast<int>(std::max<long long>(0, left));
}

ApiResult<int> connectTo(const std::string& host, int port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return apiError("connect-failed");
  int fd = -1;
  // Tries the addresses in the order the resolver gave them, IPv4 or IPv6, until one connects.
  // They share the deadline, so a slow first address leaves less time for the rest.
  for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, candidate->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen);
    // A non-blocking connect usually reports EINPROGRESS and finishes later. The socket turns
    // writable on failure as well as on success, so SO_ERROR has to be read to tell them apart.
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remainingMs(deadline)) == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        rc = error == 0 ? 0 : -1;
      } else {
        rc = -1;
      }
    }
    if (rc == 0) break;
    ::close(fd);
    // Marks this candidate as failed, so that a negative fd after the loop means no address
    // worked.
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) return apiError("connect-failed");
  // TCP_NODELAY sends small writes at once, without holding them back for earlier data to be
  // acknowledged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

ApiResult<void> sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the process by default. The kernel may accept only part of the bytes, so the loop
    // goes on with the rest.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remainingMs(deadline)) != 1) return apiError("timeout");
      continue;
    }
    return apiError("connection-closed");
  }
  return {};
}

// Collects bytes until the peer closes, which is the one normal end. A peer that keeps the
// connection open therefore leads to "timeout", and what had arrived by then is discarded.
ApiResult<std::string> readAll(int fd, Clock::time_point deadline) {
  std::string data;
  char buffer[16 * 1024];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready != 1) return apiError("timeout");
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      data.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return data;
    // poll can report a socket as readable and recv still find nothing, so this waits again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (!data.empty()) return data;  // reset after the answer: keep what came
    return apiError("connection-closed");
  }
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Each chunk is a hexadecimal size line, that many bytes and a line end. For
// "3\r\nabc\r\n0\r\n\r\n" the size is 3, five bytes are removed after the size line, and the zero
// chunk ends the body as "abc". Trailer lines after the zero chunk are not read.
ApiResult<std::string> decodeChunked(std::string_view body) {
  std::string out;
  while (true) {
    auto lineEnd = body.find("\r\n");
    if (lineEnd == std::string_view::npos) return apiError("malformed-response");
    std::size_t size = 0;
    auto sizeText = body.substr(0, lineEnd);
    // Parsing stops at the first character that is no hex digit, so "1a;name=x" counts as 26 and
    // the extension is ignored.
    auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    if (error != std::errc()) return apiError("malformed-response");
    body.remove_prefix(lineEnd + 2);
    if (size == 0) return out;
    if (body.size() < size + 2) return apiError("malformed-response");
    out.append(body.substr(0, size));
    body.remove_prefix(size + 2);
  }
}

ApiResult<ClientResponse> parseResponse(const std::string& data, bool headRequest) {
  auto headEnd = data.find("\r\n\r\n");
  if (headEnd == std::string::npos) return apiError("malformed-response");
  std::string_view head(data.data(), headEnd);
  ClientResponse response;
  auto lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  // Twelve characters are the shortest usable line, as in "HTTP/1.1 200"; the status digits sit at
  // offsets 9 to 11.
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12) return apiError("malformed-response");
  std::from_chars(statusLine.data() + 9, statusLine.data() + 12, response.status);
  // lineEnd marks the end of the line just handled, so each round first steps over that line and
  // its two end characters. The last header has no line end inside head; find then returns npos,
  // substr takes the rest and the loop stops.
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    response.headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  std::string_view body(data);
  body.remove_prefix(headEnd + 4);
  // These answers have no body even when they announce a length. A HEAD answer with Content-Length
  // 500 would otherwise fail the size check below.
  if (headRequest || response.status == 204 || response.status == 304) return response;
  if (auto encoding = response.header("transfer-encoding"); encoding && lower(*encoding) == "chunked") {
    response.body = LANTERNBY_TRY(decodeChunked(body));
  } else if (auto length = response.header("content-length")) {
    std::size_t expected = 0;
    std::from_chars(length->data(), length->data() + length->size(), expected);
    // Catches an answer cut short, which readAll can return after a reset. Bytes beyond the
    // announced length are dropped.
    if (body.size() < expected) return apiError("malformed-response");
    response.body = std::string(body.substr(0, expected));
  } else {
    response.body = std::string(body);
  }
  return response;
}

}  // namespace

// Compares names exactly. parseResponse stores them in lower case, so callers must ask in lower
// case, and of repeated headers the first one wins.
std::optional<std::string> ClientResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<ParsedUrl> parseHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  auto slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  ParsedUrl parsed;
  parsed.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  std::string_view host = authority;
  // Handled before the search for a port, because the colons inside an IPv6 address would be
  // mistaken for the port separator.
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (authority.starts_with(":"))
      std::from_chars(authority.data() + 1, authority.data() + authority.size(), parsed.port);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    auto portText = authority.substr(colon + 1);
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), parsed.port);
    // The whole text after the colon must be a number, so "80x" and an empty port are both
    // refused.
    if (error != std::errc() || end != portText.data() + portText.size()) return std::nullopt;
  }
  if (host.empty() || parsed.port <= 0 || parsed.port > 65535) return std::nullopt;
  parsed.host = std::string(host);
  return parsed;
}

ApiResult<ClientResponse> sendRequest(const ClientRequest& request) {
  auto url = parseHttpUrl(request.url);
  if (!url) return apiError("invalid-url");
  // Fixed once for all the steps: with a timeout of 5 s, a connect that takes 2 s leaves 3 s for
  // sending and reading.
  auto deadline = Clock::now() + request.timeout;
  Socket socket(LANTERNBY_TRY(connectTo(url->host, url->port, deadline)));

  bool ipv6 = url->host.find(':') != std::string::npos;
  std::string text = request.method + " " + url->target + " HTTP/1.1\r\n";
  // parseHttpUrl removed the brackets of an IPv6 host, and the Host header needs them back to keep
  // the address apart from the port.
  text += "Host: " + (ipv6 ? "[" + url->host + "]" : url->host) + ":" + std::to_string(url->port) + "\r\n";
  // Makes the server close after its answer, which is the end that readAll waits for.
  text += "Connection: close\r\n";
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
  if (request.body) text += "Content-Length: " + std::to_string(request.body->size()) + "\r\n";
  text += "\r\n";
  if (request.body) text += *request.body;
  LANTERNBY_TRY(sendAll(socket.fd(), text, deadline));
  auto received = LANTERNBY_TRY(readAll(socket.fd(), deadline));
  // The parser has to know about HEAD, because nothing in the answer itself says that its body was
  // left out.
  return parseResponse(received, request.method == "HEAD");
}

// Sends the bytes exactly as given and returns the answer unparsed, so the caller can use input
// that is not valid HTTP. The bytes must lead the peer to close the connection, or the call ends
// in "timeout".
ApiResult<std::string> sendRaw(const std::string& host, int port, std::string_view bytes,
                               std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  Socket socket(LANTERNBY_TRY(connectTo(host, port, deadline)));
  LANTERNBY_TRY(sendAll(socket.fd(), bytes, deadline));
  return readAll(socket.fd(), deadline);
}

}  // namespace lanternby::net
