// Commands from the pages: reads {id, command, args}, refuses what is not granted or not from the
// application's own pages, runs the handler and answers the page that asked.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "../platform/shell.h"
#include "auth_backend.h"
#include "host_windows.h"
#include "json.h"
#include "page_secrets.h"

namespace lanternby::host {

struct CommandCall {
  platform::Window& window;
  const nlohmann::json& args;  // always an object
};

class CommandRouter {
 public:
  // Called once with the outcome, from any thread; the answer reaches the page on the main thread.
  using Reply = std::function<void(CommandOutcome)>;
  using Handler = std::function<void(const CommandCall&, Reply)>;

  CommandRouter(platform::Shell& shell, HostWindows& windows, const PageSecrets& secrets)
      : m_shell(shell), m_windows(windows), m_secrets(secrets) {}

  void add(std::string command, Handler);
  // A synchronous command: its outcome is the answer.
  void addSync(std::string command, std::function<CommandOutcome(const CommandCall&)>);
  bool has(std::string_view command) const { return m_handlers.contains(std::string(command)); }

  // A page message. Only a message that carries the secret of the window's current page load, from
  // one of the application's own pages (pageUri, the window's top address), reaches a handler; any
  // other is dropped without an answer, so a foreign frame can neither command nor disturb the page.
  void dispatch(platform::Window&, std::string_view pageUri, std::string_view message);

 private:
  void answer(const std::string& windowLabel, std::uint64_t generation, const JsonValue& id, CommandOutcome);

  platform::Shell& m_shell;
  HostWindows& m_windows;
  const PageSecrets& m_secrets;
  std::map<std::string, Handler, std::less<>> m_handlers;
};

// True for pages under lanternby://app/.
bool isApplicationPage(std::string_view pageUri);

}  // namespace lanternby::host
