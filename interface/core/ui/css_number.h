// Numbers written into inline styles: at most four decimals, no trailing zeros ("12.5px", "0").
#pragma once

#include <string>

namespace lanternby::ui {

std::string cssNumber(double value);
inline std::string cssPx(double value) { return cssNumber(value) + "px"; }

}  // namespace lanternby::ui
