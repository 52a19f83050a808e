// The window address's query parameters that shape the start (outside preview mode).
#pragma once

#include <optional>
#include <string>

#include "interface/platform/page.h"

namespace lanternby {

struct StartOptions {
  bool lobby = false;                  // `lobby`: start in the lobby even with a remembered place
  std::optional<std::string> room;     // `room`: start in this place instead of the remembered one
  bool onboarding = false;             // `onboarding`: show onboarding even when onboarded
  bool profile = false;                // `profile`: open the settings panel at start
  std::optional<std::string> autoSit;  // `autosit`: the seat the room takes by itself
  bool sayHi = false;                  // `sayhi`: greet the room after sitting
  bool diagnostics = false;            // `diag`: the interface may log
};

StartOptions readStartOptions(const PageLocation& location);

// "127.0.0.1" or "localhost": the page comes from a developer's own machine.
bool isLocalDevelopmentHost(const PageLocation& location);

// The address asks for the local preview room: a positive `occupants`, `conversationDemo` "1"
// without `occupants`, or `ask`. (Only honoured on a local development host.)
bool wantsPreview(const PageLocation& location);

}  // namespace lanternby
