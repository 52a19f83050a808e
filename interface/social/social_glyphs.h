// Glyphs of the social screens (paths on a 24 by 24 view box, for buildIcon).
#pragma once

#include <string_view>

namespace lanternby::social::glyphs {

// One path, not two: the literals have no comma between them and join. A comma there would cut the
// last arc in the middle of its end point.
inline constexpr std::string_view kSpeechBubble[] = {
    "M5 5.5h14a1.5 1.5 0 0 1 1.5 1.5v8a1.5 1.5 0 0 1-1.5 1.5h-7.5L7 20v-3.5H5A1.5 1.5 0 0 1 3.5 15V7A1.5 1.5 0 0 1 5 "
    "5.5Z"};
// Two separate paths, the first closed by Z and the second left open.
inline constexpr std::string_view kPerson[] = {"M12 12a3.6 3.6 0 1 0 0-7.2 3.6 3.6 0 0 0 0 7.2Z",
                                               "M5.5 19.5c.8-3.2 3.4-5 6.5-5s5.7 1.8 6.5 5"};
inline constexpr std::string_view kMapPin[] = {"M12 20.5s-6-5.6-6-10.3a6 6 0 0 1 12 0c0 4.7-6 10.3-6 10.3Z",
                                               "M12 12.2a2 2 0 1 0 0-4 2 2 0 0 0 0 4Z"};
// Four paths; the last two are single vertical lines.
inline constexpr std::string_view kSeat[] = {"M7 11V7.5A2.5 2.5 0 0 1 9.5 5h5A2.5 2.5 0 0 1 17 7.5V11", "M5 11h14v4H5z",
                                             "M7 15v4", "M17 15v4"};

}  // namespace lanternby::social::glyphs
