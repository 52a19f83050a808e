/*
 * Adapts the identity library's commands to the host's AuthBackend interface. Arguments are passed
 * on unchanged, and results are converted by toOutcome: inside the callback for the two
 * asynchronous commands, on return for the signing command.
 */
#include "auth_commands_backend.h"

#include "auth/auth_commands.h"

namespace lanternby::host {
namespace {

// The error is passed on as it is; only a success value is wrapped in the host's JSON type.
CommandOutcome toOutcome(auth::CommandResult result) {
  if (!result) return result.error();
  return JsonValue(std::move(result).value());
}

class AuthCommandsBackend final : public AuthBackend {
 public:
  explicit AuthCommandsBackend(std::unique_ptr<auth::AuthCommands> commands) : m_commands(std::move(commands)) {}

  void startSessionRefresher() override { m_commands->startSessionRefresher(); }
  void session(const nlohmann::json& args, std::function<void(CommandOutcome)> done) override {
    // done moves into the callback, so both the conversion and done run on whichever thread the
    // library answers from.
    m_commands->session(args,
                        [done = std::move(done)](auth::CommandResult result) { done(toOutcome(std::move(result))); });
  }
  void forgetSession(std::function<void(CommandOutcome)> done) override {
    m_commands->forgetSession(
        [done = std::move(done)](auth::CommandResult result) { done(toOutcome(std::move(result))); });
  }
  CommandOutcome signModerationChallenge(const nlohmann::json& args) override {
    return toOutcome(m_commands->signModerationChallenge(args));
  }

 private:
  std::unique_ptr<auth::AuthCommands> m_commands;
};

}  // namespace

Result<std::unique_ptr<AuthBackend>> createAuthCommandsBackend(const std::string& serviceOrigin) {
  // LANTERNBY_TRY hands a failure of create() back to the caller, so an adapter exists only around
  // commands that were built.
  auto commands = LANTERNBY_TRY(auth::AuthCommands::create(serviceOrigin));
  return std::unique_ptr<AuthBackend>(new AuthCommandsBackend(std::move(commands)));
}

}  // namespace lanternby::host
