// The stroked glyphs of the people screens (24 by 24 view box unless said otherwise).
#pragma once

#include <string_view>

namespace lanternby::people_glyphs {

// Each string is one SVG path in the shared view box, and the strings of one array make up one
// glyph together.
inline constexpr std::string_view kCross[] = {"M6 6l12 12", "M18 6L6 18"};
inline constexpr std::string_view kChevronLeft[] = {"M14.5 6l-6 6 6 6"};
inline constexpr std::string_view kChevronRight[] = {"M9.5 6l6 6-6 6"};
inline constexpr std::string_view kPin[] = {"M12 21s-6-5.3-6-10a6 6 0 0 1 12 0c0 4.7-6 10-6 10z",
                                            "M12 13.2a2.2 2.2 0 1 0 0-4.4 2.2 2.2 0 0 0 0 4.4z"};
// The second half is the first one turned half round about (12, 12): the start 10 14 becomes 14
// 10.
inline constexpr std::string_view kChainLink[] = {"M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1",
                                                  "M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"};
inline constexpr std::string_view kSpeech[] = {
    "M5 5h14a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-7l-5 4v-4H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"};
inline constexpr std::string_view kCamera[] = {"M4 8h3l2-3h6l2 3h3v11H4z",
                                               "M12 16.5a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z"};
// The last two paths are strokes of only 0.01 units: what shows of them comes from the stroke's
// width and line caps.
inline constexpr std::string_view kDiscord[] = {"M8 7.5c-1.6.3-3 .9-4 1.6C3 12 3 15 3.5 17.5c1.3 1 2.7 1.6 4 2l1-1.8",
                                                "M16 7.5c1.6.3 3 .9 4 1.6 1 2.9 1 5.9.5 8.4-1.3 1-2.7 1.6-4 2l-1-1.8",
                                                "M8 16.5c2.6 1 5.4 1 8 0", "M9.5 13.5h.01", "M14.5 13.5h.01"};

// The brand mark, on a 28 by 32 view box.
inline constexpr std::string_view kBrandViewBox = "0 0 28 32";
inline constexpr std::string_view kBrandMark[] = {"M4 28V12C4 5.9 8.3 2 14 2s10 3.9 10 10v16",
                                                  "M9 28V12.3C9 8.7 11 7 14 7s5 1.7 5 5.3V28", "M2 29.5h24"};

}  // namespace lanternby::people_glyphs
