// The countries a person can say they are from: two-letter codes (lower case, as the profile
// stores them) with the names the device's locale gives them, in the locale's order.
#pragma once

#include <string>
#include <vector>

#include "interface/platform/intl.h"

namespace lanternby {

struct CountryOption {
  std::string code;  // "fr"
  std::string name;  // "France"
};

// Codes the locale cannot name are left out rather than shown as bare letters.
std::vector<CountryOption> countryOptions(Intl& intl);

}  // namespace lanternby
