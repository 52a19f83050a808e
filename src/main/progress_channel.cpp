/*
 * Turns a page's channel text into an object that sends numbered messages to that page's callback.
 * fromArgument fixes the window label and page generation; send and end build payloads from the
 * shared state and hand them to deliver, which switches to the main thread if needed. The script
 * runs if the window still exists and its generation is unchanged.
 */
#include "progress_channel.h"

#include <charconv>

#include "common/host_wire.h"
#include "bridge_scripts.h"

namespace lanternby::host {

std::optional<ProgressChannel> ProgressChannel::fromArgument(const nlohmann::json& argument, const CommandCall& call,
                                                             platform::Shell& shell, HostWindows& windows) {
  if (!argument.is_string()) return std::nullopt;
  const std::string& text = argument.get_ref<const std::string&>();
  std::string_view prefix = host_wire::kChannelPrefix;
  if (!text.starts_with(prefix)) return std::nullopt;
  std::int64_t id = 0;
  const char* begin = text.data() + prefix.size();
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(begin, end, id);
  // from_chars stops at the first character it cannot use, so "1x" leaves stop short of end; "-3"
  // parses and is caught by the sign check.
  if (error != std::errc() || stop != end || begin == end || id < 0) return std::nullopt;
  std::string label = call.window.label();
  return ProgressChannel(std::shared_ptr<State>(new State{shell, windows, label, windows.generation(label), id}));
}

void ProgressChannel::send(JsonValue message) {
  if (m_state->ended) return;
  JsonValue payload = JsonValue::object();
  payload["index"] = m_state->next++;
  payload["message"] = std::move(message);
  deliver(m_state, std::move(payload));
}

void ProgressChannel::end() {
  if (m_state->ended.exchange(true)) return;
  JsonValue payload = JsonValue::object();
  // Numbering starts at 0, so the next index is also the count: after messages 0 and 1 it is 2.
  payload["index"] = m_state->next.load();
  payload["end"] = true;
  deliver(m_state, std::move(payload));
}

void ProgressChannel::deliver(const std::shared_ptr<State>& state, JsonValue payload) {
  // The closure shares the state, so a posted message does not depend on the channel object still
  // existing. Window and generation are looked up when it runs, not when it is posted.
  auto run = [state, payload = std::move(payload)] {
    platform::Window* window = state->windows.find(state->windowLabel);
    if (window && state->windows.generation(state->windowLabel) == state->generation)
      window->evaluateScript(callbackScript(state->callbackId, payload));
  };
  if (state->shell.isMainThread())
    run();
  else
    state->shell.postToMainThread(std::move(run));
}

}  // namespace lanternby::host
