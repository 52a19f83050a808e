// The one HTTP operation authentication needs, behind an interface so tests can script the service.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lanternby::auth {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // The status arrived but the body did not come through whole.
  bool bodyIncomplete = false;
};

// No answer at all: no connection, TLS failure, the transfer was aborted before a status.
struct HttpTransportError {
  std::string message;
};

using HttpResult = std::variant<HttpResponse, HttpTransportError>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Safe to call from several threads at once.
  virtual HttpResult post(const std::string& url, const std::vector<HttpHeader>& headers, std::string_view body) = 0;

  // Ends every request in flight and every later one with a transport error; used at shutdown so
  // no worker stays blocked on the network.
  virtual void abortAll() = 0;
};

}  // namespace lanternby::auth
