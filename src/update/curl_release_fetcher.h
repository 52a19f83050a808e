// ReleaseFetcher over libcurl: https, or http to this machine; redirects only to https.
#pragma once

#include <atomic>
#include <memory>

#include "release_fetcher.h"

namespace lanternby::update {

class CurlReleaseFetcher final : public ReleaseFetcher {
 public:
  explicit CurlReleaseFetcher(std::string userAgent);
  Result<std::string> get(const std::string& url, std::chrono::milliseconds timeout, std::size_t limit,
                          const FetchProgress* progress) override;
  void abortAll() override { m_aborted = true; }

 private:
  std::string m_userAgent;
  std::atomic<bool> m_aborted{false};
};

}  // namespace lanternby::update
