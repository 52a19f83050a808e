// A person's portrait disc when they have no picture: initials on a colour taken from their id.
#pragma once

#include <string>
#include <string_view>

namespace lanternby::room {

// The name up to a first "·" or "•", trimmed; the first letter of at most two words, in upper
// case; "·" when nothing is left.
std::string initialsOf(std::string_view name);

// One of six colours, the same for the same id on every screen.
std::string_view initialsColour(std::string_view id);

}  // namespace lanternby::room
