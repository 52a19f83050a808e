#pragma once

// Secure random values (libsodium). Call lanternby::initializeCrypto() once at start.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lanternby {

// Initialises libsodium; returns false when it cannot be used.
bool initializeCrypto();

std::vector<std::uint8_t> randomBytes(std::size_t count);

// A version 4 UUID in lower case.
std::string randomUuid();

// `count` random bytes as URL-safe base64 without padding.
std::string randomUrlText(std::size_t count);

bool isUuid(std::string_view);

}  // namespace lanternby
