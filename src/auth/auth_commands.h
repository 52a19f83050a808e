// The three native commands the host registers for both windows, and how the host builds them.
//
//   auth_session                    {force?: bool|null}  -> AuthSession record (asynchronous)
//   auth_forget_session             {}                   -> null                (asynchronous)
//   auth_sign_moderation_challenge  {message: text}      -> {publicKey, signature} (synchronous)
//
// Asynchronous completions run on a worker thread of this object; the host marshals them to its main
// thread. The synchronous command reads the credential store on the calling thread.
#pragma once

#include "common/result.h"

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "service_url.h"

namespace lanternby::auth {

class AuthCoordinator;
class SessionRefresher;
class TaskRunner;

inline constexpr char kSessionCommand[] = "auth_session";
inline constexpr char kForgetSessionCommand[] = "auth_forget_session";
inline constexpr char kSignModerationChallengeCommand[] = "auth_sign_moderation_challenge";

// A command's outcome: the JSON value the page receives, or the error text it is rejected with.
using CommandResult = Result<nlohmann::ordered_json>;

class AuthCommands {
 public:
  using Done = std::function<void(CommandResult)>;

  // What the host does at start: a libcurl client with the user agent "Lanternby/0.1.10", the
  // Secret Service store and the system clock. On failure the text reads
  // "failed to build auth client: " + the library's error; the host then stops with
  // "failed to initialize native authentication".
  static Result<std::unique_ptr<AuthCommands>> create(std::string serviceUrl);

  explicit AuthCommands(std::unique_ptr<AuthCoordinator>);
  // Stops the refresher, aborts requests in flight and joins every worker: no Done runs after it.
  ~AuthCommands();

  AuthCommands(const AuthCommands&) = delete;
  AuthCommands& operator=(const AuthCommands&) = delete;

  // Setup step of the host: looks every 60 seconds, the first time 60 seconds from now.
  void startSessionRefresher();

  void session(const nlohmann::json& args, Done);
  void forgetSession(Done);
  CommandResult signModerationChallenge(const nlohmann::json& args);

  AuthCoordinator& coordinator() { return *m_coordinator; }

 private:
  std::unique_ptr<AuthCoordinator> m_coordinator;
  std::unique_ptr<SessionRefresher> m_refresher;
  std::unique_ptr<TaskRunner> m_tasks;
};

}  // namespace lanternby::auth
