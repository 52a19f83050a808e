// The three authentication commands, as the host calls them. Implemented by the installation identity
// library when it is built in, and by a placeholder that refuses them until then.
#pragma once

#include <functional>

#include "common/result.h"
#include "json.h"

namespace lanternby::host {

using CommandOutcome = Result<JsonValue>;

class AuthBackend {
 public:
  virtual ~AuthBackend() = default;
  // Setup step of the host.
  virtual void startSessionRefresher() = 0;
  // Asynchronous; `done` may run on any thread, once.
  virtual void session(const nlohmann::json& args, std::function<void(CommandOutcome)> done) = 0;
  virtual void forgetSession(std::function<void(CommandOutcome)> done) = 0;
  // Synchronous, on the main thread.
  virtual CommandOutcome signModerationChallenge(const nlohmann::json& args) = 0;
};

}  // namespace lanternby::host
