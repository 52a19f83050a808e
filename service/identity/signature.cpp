/*
 * Checks Ed25519 signatures through libsodium and builds the text that a client signs to
 * authenticate.
 */
#include "service/identity/signature.h"

#include <sodium.h>

namespace lanternby {

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                   std::string_view message) {
  // libsodium gets bare pointers and reads 32 and 64 bytes from them, so a shorter span would be
  // read past its end.
  if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes) return false;
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), publicKey.data()) == 0;
}

std::string authenticationText(std::string_view challengeId, std::string_view challenge) {
  std::string text = "lanternby-auth-v1:";
  text.append(challengeId).append(":").append(challenge);
  return text;
}

}  // namespace lanternby
