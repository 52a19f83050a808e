// A progress channel: a command that reports progress (an update download) gets one as an
// argument. The host sends numbered messages 0, 1, 2 ... and an end marker carrying the number
// after the last; the channel hands messages over strictly in number order, holding early ones,
// and unregisters itself once the end marker's number is reached.
//
//   m_progress = std::make_unique<HostChannel>(platform.host, [this](const Json& event) { ... });
//   invokeCommand(platform, "download_update", {{"onEvent", m_progress->argument()}}, ...);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "interface/core/vocabulary/json.h"
#include "interface/platform/host_bridge.h"
#include "interface/platform/registration.h"

namespace lanternby {

class HostChannel {
 public:
  // onMessage may destroy the channel; onEnd runs once, after the last message.
  HostChannel(HostBridge& bridge, std::function<void(const Json& message)> onMessage, std::function<void()> onEnd = {});
  ~HostChannel();
  HostChannel(const HostChannel&) = delete;
  HostChannel& operator=(const HostChannel&) = delete;

  // The text that names this channel to the host (host_wire::kChannelPrefix + callback number).
  std::string argument() const;
  bool ended() const { return m_ended; }

 private:
  void receive(std::string_view payloadJson);
  void finish();

  HostBridge& m_bridge;
  std::function<void(const Json&)> m_onMessage;
  std::function<void()> m_onEnd;
  CallbackId m_callback = 0;
  std::uint64_t m_next = 0;              // number of the next message to hand over
  std::map<std::uint64_t, Json> m_held;  // arrived early
  std::optional<std::uint64_t> m_endAt;
  bool m_ended = false;
  Liveness m_liveness;
};

}  // namespace lanternby
