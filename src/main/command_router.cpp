/*
 * Receives a page's message, checks it step by step and hands it to the handler registered for its
 * command; the outcome goes back as a script evaluated in the window. Messages that fail the JSON,
 * secret or id check are dropped silently, later failures are answered with a rejection. A reply
 * remembers the window's label and generation instead of the window, and answer() looks both up
 * again, so a late reply does not reach a closed window or a newer page.
 */
#include "command_router.h"

#include <atomic>
#include <memory>

#include "app_identity.h"
#include "bridge_scripts.h"
#include "command_permissions.h"

namespace lanternby::host {

bool isApplicationPage(std::string_view pageUri) { return pageUri.starts_with(std::string(kAppOrigin) + "/"); }

// Registering a command a second time replaces its earlier handler.
void CommandRouter::add(std::string command, Handler handler) { m_handlers[std::move(command)] = std::move(handler); }

// Wraps a handler that returns its outcome, so the reply is made before the handler call in
// dispatch() returns.
void CommandRouter::addSync(std::string command, std::function<CommandOutcome(const CommandCall&)> handler) {
  add(std::move(command),
      [handler = std::move(handler)](const CommandCall& call, Reply reply) { reply(handler(call)); });
}

void CommandRouter::dispatch(platform::Window& window, std::string_view pageUri, std::string_view message) {
  // The last argument turns exceptions off; unreadable text yields a discarded value, which is
  // tested below.
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  // Without the page's secret the message is not the page's own; without a numeric id there is
  // nobody to answer.
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id")) return;
  const auto& secret = parsed.contains("secret") ? parsed["secret"] : nlohmann::json();
  // The type is tested first because get_ref throws when the value is not a string.
  if (!secret.is_string() || !m_secrets.accepts(window.label(), secret.get_ref<const std::string&>())) return;
  const auto& idValue = parsed["id"];
  if (!idValue.is_number_integer() && !idValue.is_number_unsigned()) return;
  // The parser stores non-negative integers as unsigned and negative ones as signed. Reading each
  // in its own type keeps ids beyond the signed range intact.
  JsonValue id =
      idValue.is_number_unsigned() ? JsonValue(idValue.get<std::uint64_t>()) : JsonValue(idValue.get<std::int64_t>());
  std::string label = window.label();
  std::uint64_t generation = m_windows.generation(label);

  auto refuse = [&](std::string error) { answer(label, generation, id, Error{std::move(error)}); };
  if (!parsed.contains("command") || !parsed["command"].is_string()) return refuse("invalid command message");
  std::string command = parsed["command"].get<std::string>();
  if (!isApplicationPage(pageUri)) return refuse("command not allowed from this page: " + command);
  // Comes before the handler lookup, so a command that is not granted gets the same answer whether
  // or not a handler exists.
  if (!isCommandGranted(command)) return refuse("command not allowed: " + command);
  auto handler = m_handlers.find(command);
  if (handler == m_handlers.end()) return refuse("unknown command: " + command);

  nlohmann::json args = nlohmann::json::object();
  if (parsed.contains("args") && !parsed["args"].is_null()) {
    if (!parsed["args"].is_object()) return refuse("invalid arguments: args must be an object");
    args = parsed["args"];
  }

  // The reply may come from a worker thread, and at most once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Reply reply = [this, label, generation, id, answered](CommandOutcome outcome) {
    // exchange returns the previous value, so when two replies race just the first goes through.
    if (answered->exchange(true)) return;
    if (m_shell.isMainThread()) {
      answer(label, generation, id, std::move(outcome));
      return;
    }
    // Sharing the outcome keeps copies of the posted closure from copying the result, and lets the
    // closure move it out without being mutable.
    auto shared = std::make_shared<CommandOutcome>(std::move(outcome));
    m_shell.postToMainThread(
        [this, label, generation, id, shared] { answer(label, generation, id, std::move(*shared)); });
  };
  handler->second(CommandCall{window, args}, std::move(reply));
}

void CommandRouter::answer(const std::string& windowLabel, std::uint64_t generation, const JsonValue& id,
                           CommandOutcome outcome) {
  platform::Window* window = m_windows.find(windowLabel);
  if (!window || m_windows.generation(windowLabel) != generation) return;  // the page that asked is gone
  if (!outcome.ok())
    window->evaluateScript(rejectScript(id, outcome.error().code));
  else
    window->evaluateScript(resolveScript(id, outcome.value()));
}

}  // namespace lanternby::host
