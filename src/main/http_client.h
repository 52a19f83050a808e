// The host's HTTP client (libcurl): one user agent, the library's defaults otherwise (no time-out of
// its own). Safe to use from several threads at once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../platform/error_or.h"

namespace lanternby::host {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  // Fails with "failed to build auth client: " and the library's error.
  static ErrorOr<std::unique_ptr<HttpClient>> create(std::string userAgent);

  const std::string& userAgent() const { return m_userAgent; }
  ErrorOr<HttpResponse> send(const HttpRequest&) const;

 private:
  explicit HttpClient(std::string userAgent) : m_userAgent(std::move(userAgent)) {}
  std::string m_userAgent;
};

}  // namespace lanternby::host
