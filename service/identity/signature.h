#pragma once

// Pure Ed25519 (RFC 8032) verification and the texts the service signs or checks.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lanternby {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                   std::string_view message);

// "lanternby-auth-v1:{challengeId}:{challenge}", signed as its UTF-8 bytes.
std::string authenticationText(std::string_view challengeId, std::string_view challenge);

}  // namespace lanternby
