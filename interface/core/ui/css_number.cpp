/*
 * Prints four decimals, then strips back to the dot, so 10.0000 gives "10"; non-finite values give
 * "0".
 */
#include "css_number.h"

#include <cmath>
#include <cstdio>

namespace lanternby::ui {

std::string cssNumber(double value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  // -0.00001 prints as "-0.0000" and is stripped to "-0".
  if (out == "-0") out = "0";
  return out;
}

}  // namespace lanternby::ui
