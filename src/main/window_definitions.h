// The two windows the application creates at start: "room" and "pill".
#pragma once

#include <vector>

#include "../platform/shell.h"

namespace lanternby::host {

inline constexpr char kRoomWindow[] = "room";
inline constexpr char kPillWindow[] = "pill";

std::vector<platform::WindowOptions> windowDefinitions();

}  // namespace lanternby::host
