// Fetches the release manifest and archives: one GET at a time per call, any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace lanternby::update {

struct FetchProgress {
  // Once the answer's head arrived: its announced length, when it gave one.
  std::function<void(std::optional<std::uint64_t> contentLength)> started;
  // After each piece of the body.
  std::function<void(std::size_t length)> received;
};

class ReleaseFetcher {
 public:
  virtual ~ReleaseFetcher() = default;
  // The body of a 200 answer, at most `limit` bytes. `timeout` bounds the whole transfer (zero: only
  // a stalled one is given up). Any other status, a transport failure or a body over the limit is an
  // error.
  virtual Result<std::string> get(const std::string& url, std::chrono::milliseconds timeout, std::size_t limit,
                                  const FetchProgress* progress) = 0;
  // Ends every transfer in flight with an error (at shutdown).
  virtual void abortAll() = 0;
};

}  // namespace lanternby::update
