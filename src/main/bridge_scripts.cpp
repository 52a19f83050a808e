/*
 * Builds the JavaScript text that the host runs in its pages: the bridge itself, with its
 * placeholders filled in, and one-line calls on the bridge's global object that settle a request
 * or run a callback. Payloads are inserted as JSON text, so strings arrive quoted and escaped.
 */
#include "bridge_scripts.h"

#include "common/host_wire.h"
#include "app_identity.h"

namespace lanternby::host {
namespace {

// Replaces the first occurrence only, and leaves the text unchanged when the placeholder is
// absent.
void replaceOnce(std::string& text, std::string_view placeholder, const std::string& value) {
  std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string pageBridgeScript(const std::string& secret, const JsonValue& settings) {
  std::string script = host_wire::kBridgeScript;
  // The origin is the host's own, the secret hexadecimal and the settings JSON: none can end the
  // script's literals.
  replaceOnce(script, host_wire::kPageOriginPlaceholder, kAppOrigin);
  replaceOnce(script, host_wire::kPageSecretPlaceholder, secret);
  // The settings go in last, so text inside them that looks like a placeholder is not searched
  // again.
  replaceOnce(script, host_wire::kPageSettingsPlaceholder, toJsonText(settings));
  return script;
}

// The id is echoed as JSON so the page can match the answer to its request: id 7 with the value
// true becomes a call of _resolve(7, true).
std::string resolveScript(const JsonValue& id, const JsonValue& value) {
  return std::string(host_wire::kBridgeGlobal) + "._resolve(" + toJsonText(id) + ", " + toJsonText(value) + ")";
}

std::string rejectScript(const JsonValue& id, const std::string& error) {
  return std::string(host_wire::kBridgeGlobal) + "._reject(" + toJsonText(id) + ", " + toJsonText(error) + ")";
}

std::string callbackScript(std::int64_t callbackId, const JsonValue& payload) {
  return std::string(host_wire::kBridgeGlobal) + "._callback(" + std::to_string(callbackId) + ", " +
         toJsonText(payload) + ")";
}

JsonValue eventPayload(const std::string& event, std::uint64_t eventId, const JsonValue& payload) {
  JsonValue message = JsonValue::object();
  message["event"] = event;
  message["id"] = eventId;
  message["payload"] = payload;
  return message;
}

}  // namespace lanternby::host
