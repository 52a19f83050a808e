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

// The same URL-safe form into buffers the caller owns, for secrets that must not be copied into
// memory nobody wipes. `out` must hold encodedUrlSize(bytes.size()) characters, or
// decodedUrlCapacity(text.size()) bytes; decodeUrlInto answers how many it wrote.
std::size_t encodedUrlSize(std::size_t byteCount);
std::size_t decodedUrlCapacity(std::size_t textSize);
void encodeUrlInto(std::span<const std::uint8_t> bytes, std::span<char> out);
std::optional<std::size_t> decodeUrlInto(std::string_view text, std::span<std::uint8_t> out);

std::string encodeStandard(std::span<const std::uint8_t>);
std::optional<Bytes> decodeStandard(std::string_view);

}  // namespace lanternby::base64
