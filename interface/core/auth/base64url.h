// base64url: the URL-safe alphabet ("-" and "_"), no padding. Keys and signatures travel so.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lanternby {

std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

}  // namespace lanternby
