// Detached minisign signatures (Ed25519, checked with libsodium), as the updater receives them: the
// public key is the base64 text of a minisign public key file (152 characters), a signature the base64
// text of a ".minisig" file. Both the plain ("Ed") and the prehashed ("ED", BLAKE2b-512) forms are
// read; the trusted comment is checked too, so it cannot be swapped between signatures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// From the base64 text of the key file (or the key file's text itself).
Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text);

// Whether `signature` (the base64 text of a .minisig file, or the file's text) is a valid signature of
// `message` by `key`. The error says why not: "the update's signature is not valid: …".
Result<void> verifyMinisign(const MinisignPublicKey& key, std::string_view signature, std::string_view message);

}  // namespace lanternby::update
