// An HttpClient whose answers a test writes: every request is recorded and handed to a handler.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../http_client.h"

namespace lanternby::auth {

struct RecordedRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
};

class ScriptedHttpClient final : public HttpClient {
 public:
  using Handler = std::function<HttpResult(const RecordedRequest&)>;

  // Without a handler every request fails in transport.
  void setHandler(Handler);

  HttpResult post(const std::string& url, const std::vector<HttpHeader>& headers, std::string_view body) override;
  void abortAll() override;

  std::vector<RecordedRequest> requests();
  bool aborted();

 private:
  std::mutex m_lock;
  Handler m_handler;
  std::vector<RecordedRequest> m_requests;
  bool m_aborted = false;
};

}  // namespace lanternby::auth
