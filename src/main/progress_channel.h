// A progress channel a command received from its page ("__CHANNEL__:<callback id>"): numbered
// messages 0, 1, 2 ... and an end marker carrying the count. Safe to use from any thread; messages
// reach the page on the main thread, and nothing reaches a page that has been replaced since.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "command_router.h"

namespace lanternby::host {

class ProgressChannel {
 public:
  // Empty when `argument` is not a channel.
  static std::optional<ProgressChannel> fromArgument(const nlohmann::json& argument, const CommandCall&,
                                                     platform::Shell&, HostWindows&);

  void send(JsonValue message);
  // Sends the end marker; later messages are dropped.
  void end();

 private:
  struct State {
    platform::Shell& shell;
    HostWindows& windows;
    std::string windowLabel;
    std::uint64_t generation;
    std::int64_t callbackId;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> ended{false};
  };
  explicit ProgressChannel(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  static void deliver(const std::shared_ptr<State>&, JsonValue payload);

  std::shared_ptr<State> m_state;
};

}  // namespace lanternby::host
