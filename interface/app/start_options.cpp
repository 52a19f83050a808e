/*
 * Turns the page address's query parameters into start settings and answers two yes-or-no
 * questions about the address, keeping no state.
 */
#include "start_options.h"

#include <cstdlib>

namespace lanternby {

StartOptions readStartOptions(const PageLocation& location) {
  StartOptions options;
  options.lobby = location.hasQueryParam("lobby");
  // An empty value, as in `room=`, leaves the option unset, so a set room is never an empty
  // string.
  if (auto room = location.queryParam("room"); room && !room->empty()) options.room = *room;
  options.onboarding = location.hasQueryParam("onboarding");
  options.profile = location.hasQueryParam("profile");
  if (auto seat = location.queryParam("autosit"); seat && !seat->empty()) options.autoSit = *seat;
  options.sayHi = location.hasQueryParam("sayhi");
  options.diagnostics = location.hasQueryParam("diag");
  return options;
}

bool isLocalDevelopmentHost(const PageLocation& location) {
  return location.hostname == "127.0.0.1" || location.hostname == "localhost";
}

bool wantsPreview(const PageLocation& location) {
  if (auto occupants = location.queryParam("occupants")) {
    char* end = nullptr;
    // Reads a leading number: "3x" counts as 3, while "x" leaves `end` at the start and fails. An
    // unusable `occupants` still bars `conversationDemo`, but not `ask`.
    double count = std::strtod(occupants->c_str(), &end);
    if (end != occupants->c_str() && count > 0) return true;
  } else if (location.queryParam("conversationDemo") == "1") {
    return true;
  }
  return location.hasQueryParam("ask");
}

}  // namespace lanternby
