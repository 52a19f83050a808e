// The desktop host's bridge, as the page sees it: the host flag, commands, and numbered
// callbacks through which the host delivers native events and channel messages. In a browser
// isInHost() is false and nothing is ever sent. The wire form is in common/host_wire.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby {

using CallbackId = std::uint32_t;

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  virtual bool isInHost() = 0;         // the host's flag is set on the window
  virtual bool hasBridgeObject() = 0;  // the host's bridge object exists
  // Sends a command with JSON arguments; completes with the JSON result or the host's error text.
  virtual void invoke(std::string_view command, std::string argsJson,
                      std::function<void(Result<std::string>)> done) = 0;
  // A callback the host can call by number with a JSON payload.
  virtual CallbackId registerCallback(std::function<void(std::string_view payloadJson)> handler) = 0;
  virtual void unregisterCallback(CallbackId id) = 0;
  // The settings the host gave this page load with its bridge, as JSON object text ("{}" when there
  // are none, as in a browser). Read through core/host/host_settings.h.
  virtual std::string settingsJson() = 0;
};

}  // namespace lanternby
