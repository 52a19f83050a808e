#pragma once

// HTTP requests and answers as the API sees them: plain values, no networking library.
// The network layer (service/net) converts to and from the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanternby {

struct HttpRequest {
  std::string method;                                        // "GET", "POST", …
  std::string target;                                        // path and query as sent
  std::string path;                                          // target without the query, still percent-encoded
  std::string query;                                         // after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;  // the peer's IP address

  // The first header of that (lower-case) name.
  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// A byte range of a file, sent without reading it all into memory.
struct FileSlice {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<FileSlice> file;               // when set, the body is the file slice
  std::optional<std::uint64_t> contentLength;  // for HEAD: the length the GET would have
  bool closeConnection = false;

  HttpResponse& setHeader(std::string name, std::string value) {
    for (auto& [key, existing] : headers) {
      if (key == name) {
        existing = std::move(value);
        return *this;
      }
    }
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

}  // namespace lanternby
