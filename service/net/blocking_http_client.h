#pragma once

// A small blocking HTTP/1.1 client over plain TCP, for the admin command and tests: one request
// per connection, "http://" addresses only.

#include "service/base/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanternby::net {

struct ClientResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

struct ClientRequest {
  std::string method = "GET";
  std::string url;  // "http://HOST:PORT/path?query"
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10'000};
};

// Errors: "invalid-url", "connect-failed", "timeout", "connection-closed", "malformed-response".
ApiResult<ClientResponse> sendRequest(const ClientRequest&);

// Sends raw bytes and reads until the peer closes (for tests of malformed requests).
ApiResult<std::string> sendRaw(const std::string& host, int port, std::string_view bytes,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));

struct ParsedUrl {
  std::string host;
  int port = 80;
  std::string target;  // path and query, "/" at least
};
std::optional<ParsedUrl> parseHttpUrl(std::string_view url);

}  // namespace lanternby::net
