// `lanternby-service bots --count N --place ID [--service http://HOST:PORT]`: scripted occupants,
// each with its own Ed25519 key, that authenticate over HTTP and live in a room over the
// presence WebSocket, so one person trying the app sees a living room.
#pragma once

namespace lanternby::bots {

// argv[0] is "bots" (the subcommand); returns the process exit status.
int runBots(int argc, char** argv);

}  // namespace lanternby::bots
