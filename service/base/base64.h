#pragma once

// Strict base64 codecs. The URL-safe form without padding carries keys, signatures and tokens;
// the standard padded form carries the image inside an avatar's data address.
// Decoding refuses other alphabets, padding in the wrong place, and non-zero unused bits,
// so every byte string has exactly one accepted spelling.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby::base64 {

using Bytes = std::vector<std::uint8_t>;

std::string encodeUrl(std::span<const std::uint8_t>);
std::optional<Bytes> decodeUrl(std::string_view);

std::string encodeStandard(std::span<const std::uint8_t>);
std::optional<Bytes> decodeStandard(std::string_view);

}  // namespace lanternby::base64
