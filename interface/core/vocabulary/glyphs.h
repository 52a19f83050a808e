// Glyphs more than one screen draws (paths on a 24 by 24 view box, for buildIcon).
#pragma once

#include <string_view>

namespace lanternby::glyphs {

// A person's head and shoulders: the people count of the lobby's portals and of the pill.
inline constexpr std::string_view kPeople[] = {"M16 19v-1.5a3.5 3.5 0 0 0-3.5-3.5h-5A3.5 3.5 0 0 0 4 17.5V19",
                                               "M10 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7Z"};

}  // namespace lanternby::glyphs
