/*
 * Holds an Ed25519 key pair made by libsodium, random or derived from a seed, and uses it to sign
 * texts and to build the JSON body that answers an authentication challenge.
 */
#include "service/testing/test_identity.h"

#include "common/base64.h"
#include "service/base/json.h"
#include "service/identity/signature.h"

#include <sodium.h>

#include <cstdlib>

namespace lanternby::testing {

TestIdentity TestIdentity::generate() {
  // sodium_init returns 1 when it has already run, so only negative values are failures.
  if (sodium_init() < 0) std::abort();
  TestIdentity identity;
  crypto_sign_keypair(identity.m_publicKey.data(), identity.m_secretKey.data());
  return identity;
}

// The same seed gives the same key pair each time.
TestIdentity TestIdentity::fromSeed(const std::array<std::uint8_t, 32>& seed) {
  if (sodium_init() < 0) std::abort();
  TestIdentity identity;
  crypto_sign_seed_keypair(identity.m_publicKey.data(), identity.m_secretKey.data(), seed.data());
  return identity;
}

std::string TestIdentity::publicKeyText() const { return base64::encodeUrl(m_publicKey); }

std::string TestIdentity::sign(std::string_view message) const {
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), m_secretKey.data());
  return base64::encodeUrl(signature);
}

std::string TestIdentity::sessionBody(std::string_view challengeId, std::string_view challenge) const {
  Json body = Json::object();
  body["challengeId"] = challengeId;
  body["publicKey"] = publicKeyText();
  // The signature covers the text built from both the id and the challenge, not the bare
  // challenge.
  body["signature"] = sign(authenticationText(challengeId, challenge));
  return toJsonText(body);
}

}  // namespace lanternby::testing
