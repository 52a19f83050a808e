#pragma once

// Bearer tokens: 32 random bytes in URL-safe base64. The service keeps only their SHA-256 digest,
// so a copy of the database lets nobody in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

std::string newAccessToken();
std::vector<std::uint8_t> tokenDigest(std::string_view token);

// Constant-time equality of two texts of any length.
bool secretsEqual(std::string_view a, std::string_view b);

}  // namespace lanternby
