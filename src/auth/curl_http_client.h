// HttpClient on libcurl: one easy handle per request, library defaults otherwise (no time-out of
// its own).
#pragma once

#include "common/result.h"

#include <atomic>
#include <memory>
#include <string>

#include "http_client.h"

namespace lanternby::auth {

// "Lanternby/" followed by the application version.
std::string hostUserAgent();

class CurlHttpClient final : public HttpClient {
 public:
  // Fails with "failed to build auth client: " + libcurl's error.
  static Result<std::unique_ptr<CurlHttpClient>> create(std::string userAgent);

  HttpResult post(const std::string& url, const std::vector<HttpHeader>& headers, std::string_view body) override;
  void abortAll() override { m_aborted = true; }

 private:
  explicit CurlHttpClient(std::string userAgent);

  static int onProgress(void* self, long long, long long, long long, long long);
  static size_t onBody(char* data, size_t size, size_t count, void* body);

  std::string m_userAgent;
  std::atomic<bool> m_aborted{false};
};

}  // namespace lanternby::auth
