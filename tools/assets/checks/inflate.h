// A small zlib (RFC 1950/1951) decoder, enough to read the PNG files we ship.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lanternby::assets {

// Decodes a zlib stream; none when it is malformed or its Adler-32 is wrong.
std::optional<std::vector<uint8_t>> inflateZlib(const std::vector<uint8_t>&);

}  // namespace lanternby::assets
