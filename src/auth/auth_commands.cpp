/*
 * Turns the host's JSON commands into calls on the AuthCoordinator and its answers back into JSON
 * or an error text. Session and forget requests are posted to m_tasks, so the calling thread does
 * not wait for the network; signing runs directly on the caller's thread. The posted tasks and the
 * refresher use the coordinator, so it has to outlive both.
 */
#include "auth_commands.h"

#include "auth_coordinator.h"
#include "curl_http_client.h"
#include "moderation_signature.h"
#include "secret_service_store.h"
#include "session_refresher.h"
#include "task_runner.h"

namespace lanternby::auth {

namespace {

// A missing name and arguments that are not an object both give null. The pointer refers into
// `args` and is valid only as long as that is.
const nlohmann::json* argument(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

CommandResult toResult(const SessionResult& result) {
  if (!result) return result.error();
  return toJson(result.value());
}

}  // namespace

Result<std::unique_ptr<AuthCommands>> AuthCommands::create(std::string serviceUrl) {
  auto coordinator = std::make_unique<AuthCoordinator>(LANTERNBY_TRY(CurlHttpClient::create(hostUserAgent())),
                                                       std::make_unique<SecretServiceStore>(),
                                                       std::make_unique<SystemClock>(), std::move(serviceUrl));
  return std::make_unique<AuthCommands>(std::move(coordinator));
}

AuthCommands::AuthCommands(std::unique_ptr<AuthCoordinator> coordinator)
    : m_coordinator(std::move(coordinator)), m_tasks(std::make_unique<TaskRunner>()) {}

AuthCommands::~AuthCommands() {
  // Nothing may wait on the network any more: running requests end now with a transport failure,
  // and their callers complete before the workers are joined.
  m_coordinator->httpClient().abortAll();
  // The refresher holds a reference to the coordinator and the tasks capture `this`, so both go
  // before the coordinator is destroyed.
  m_refresher.reset();
  m_tasks.reset();
}

void AuthCommands::startSessionRefresher() {
  // A second call leaves the running refresher in place.
  if (!m_refresher) m_refresher = std::make_unique<SessionRefresher>(*m_coordinator);
}

void AuthCommands::session(const nlohmann::json& args, Done done) {
  bool force = false;
  // A missing or null `force` counts as false.
  if (const nlohmann::json* value = argument(args, "force"); value && !value->is_null()) {
    if (!value->is_boolean()) {
      // Even this immediate error is posted, so `done` is not called from inside session().
      m_tasks->post(
          [done = std::move(done)] { done(Error{"invalid arguments for auth_session: force must be a boolean"}); });
      return;
    }
    force = value->get<bool>();
  }
  m_tasks->post([this, force, done = std::move(done)] { done(toResult(m_coordinator->session(force))); });
}

void AuthCommands::forgetSession(Done done) {
  m_tasks->post([this, done = std::move(done)] {
    m_coordinator->forget();
    done(nlohmann::ordered_json(nullptr));
  });
}

CommandResult AuthCommands::signModerationChallenge(const nlohmann::json& args) {
  const nlohmann::json* message = argument(args, "message");
  if (!message || !message->is_string())
    return Error{"invalid arguments for auth_sign_moderation_challenge: message must be a text"};
  // The qualified name is needed because the member function of the same name hides the free one.
  auto outcome = lanternby::auth::signModerationChallenge(m_coordinator->credentialStore(),
                                                          message->get_ref<const std::string&>());
  if (!outcome) return outcome.error();
  auto& signature = outcome.value();
  // ordered_json keeps insertion order, so publicKey comes first in the text.
  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["publicKey"] = std::move(signature.publicKey);
  result["signature"] = std::move(signature.signature);
  return result;
}

}  // namespace lanternby::auth
