// Stand-in for the installation identity: holds the host's HTTP client and no session, and refuses the
// three authentication commands with an honest error until the identity library is built in.
#pragma once

#include <memory>

#include "auth_backend.h"
#include "http_client.h"

namespace lanternby::host {

inline constexpr char kAuthUnavailableError[] = "native authentication is not available in this build";

class AuthCoordinator final : public AuthBackend {
 public:
  explicit AuthCoordinator(std::unique_ptr<HttpClient> client) : m_client(std::move(client)) {}

  HttpClient& httpClient() { return *m_client; }

  void startSessionRefresher() override {}
  void session(const nlohmann::json&, std::function<void(CommandOutcome)> done) override {
    done(Error{kAuthUnavailableError});
  }
  void forgetSession(std::function<void(CommandOutcome)> done) override { done(Error{kAuthUnavailableError}); }
  CommandOutcome signModerationChallenge(const nlohmann::json&) override { return Error{kAuthUnavailableError}; }

 private:
  std::unique_ptr<HttpClient> m_client;
};

}  // namespace lanternby::host
