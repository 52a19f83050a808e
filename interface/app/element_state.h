// Small writes the room's chrome makes on its elements: the hidden flag and pixel lengths.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "interface/core/ui/element.h"

namespace lanternby {

inline void setHidden(ui::Element element, bool hidden) {
  if (hidden) {
    element.setAttr("hidden", "");
  } else {
    element.removeAttr("hidden");
  }
}

// "12px", "61.25px": at most two decimals.
inline std::string px(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%gpx", std::round(value * 100) / 100);
  return buffer;
}

}  // namespace lanternby
