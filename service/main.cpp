// lanternby-service: the local counterpart of the client (API, presence channel, browser build).

#include "service/admin/admin_command.h"
#include "service/app/serve_command.h"
#include "service/bots/run_bots.h"

#include <cstdio>
#include <string_view>

namespace {

// Printed to stdout when help is asked for and to stderr after a mistake. As a raw string it ends
// at the first closing parenthesis followed by a double quote, so the text must not contain that
// pair.
constexpr const char* kUsage = R"(usage: lanternby-service COMMAND [OPTIONS]

  serve [--listen 127.0.0.1:8787] [--data var/service] [--web build/web/dist] [--assets data]
        [--allow-origin ORIGIN]... [--threads 2] [--challenge-limit 60] [--request-limit 1200]
        [--community-url URL] [--seat-grace-ms 60000] [--conversation-limit 30] [--releases DIR]
        [--video-player-stand-in]
      Serve the browser build, the API and the presence channel on one origin.
      --listen HOST:0 picks a free port. --allow-origin replaces the default allowed origin
      (lanternby://app); the service's own origin is always allowed. Limits are per client
      address per minute (private messages: per account); 0 turns one off. --seat-grace-ms is how long a seat waits for its
      owner once the owner's last connection went. --releases serves the desktop application's
      releases from DIR: its latest.json as /latest.json, its archives and signatures under /releases/.
      --video-player-stand-in (test runs only) makes the video bridge page play a local clip
      through a stand-in of the video service's player instead of loading the real one.
  admin --data DIR COMMAND ...    operator commands (lanternby-service admin --help)
  bots --count N --place ID       scripted occupants for a lively room
)";

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the command is empty, matches nothing below and ends in the usage text with
  // status 2.
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "serve") {
    // Shifting by one makes the command name the callee's argv[0]. For "lanternby-service serve
    // --threads 4", argc falls from 4 to 3 and the options still start at index 1.
    auto options = lanternby::parseServeOptions(argc - 1, argv + 1);
    if (!options) {
      std::fprintf(stderr, "lanternby-service serve: %s\n%s", options.error().code.c_str(), kUsage);
      return 2;
    }
    // The command's own result becomes the exit status, as it does for admin and bots.
    return lanternby::runServe(*options);
  }
  if (command == "admin") return lanternby::runAdminCommand(argc - 1, argv + 1);
  if (command == "bots") return lanternby::bots::runBots(argc - 1, argv + 1);
  // Asking for help counts as success, so it returns 0, unlike the unknown command below.
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
