#pragma once

#include <string_view>

namespace lanternby {

// True for the 249 two-letter ISO 3166-1 codes, in lower case.
bool isCountryCode(std::string_view lowerCaseCode);

}  // namespace lanternby
