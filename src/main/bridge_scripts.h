// The scripts by which the host answers its pages (see host_wire.h for the page side).
#pragma once

#include <cstdint>
#include <string>

#include "json.h"

namespace lanternby::host {

// The bridge for one page load (host_wire::kBridgeScript with the page's secret and settings).
std::string pageBridgeScript(const std::string& secret, const JsonValue& settings);

std::string resolveScript(const JsonValue& id, const JsonValue& value);
std::string rejectScript(const JsonValue& id, const std::string& error);
std::string callbackScript(std::int64_t callbackId, const JsonValue& payload);
// What a subscribed handler receives for a native event.
JsonValue eventPayload(const std::string& event, std::uint64_t eventId, const JsonValue& payload);

}  // namespace lanternby::host
