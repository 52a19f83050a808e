#include "bridge_scripts.h"

#include "../../interface/core/host/host_wire.h"

namespace lanternby::host {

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
