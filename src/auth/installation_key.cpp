/*
 * Derives a signing key pair from a 32-byte seed and keeps that seed in the credential store as
 * base64url text. A load reads the item and rebuilds the pair from it; only when the store says
 * there is no item is a new seed drawn and saved.
 */
#include "installation_key.h"

#include <sodium.h>

#include "base64url.h"
#include "sodium_init.h"

namespace lanternby::auth {

// The derivation is deterministic: the same seed gives the same pair, which is why storing the
// seed alone is enough.
InstallationKey::InstallationKey(std::span<const unsigned char, kSeedBytes> seed) {
  ensureSodium();
  crypto_sign_seed_keypair(m_publicKey.data(), m_secretKey.data(), seed.data());
}

InstallationKey::~InstallationKey() { sodium_memzero(m_secretKey.data(), m_secretKey.size()); }

// Moving a std::array copies its bytes, so the source's secret key has to be wiped here by hand.
// Its public key stays in place.
InstallationKey::InstallationKey(InstallationKey&& other) noexcept
    : m_secretKey(other.m_secretKey), m_publicKey(other.m_publicKey) {
  sodium_memzero(other.m_secretKey.data(), other.m_secretKey.size());
}

// The length output is passed as null because an Ed25519 detached signature always fills the 64
// bytes.
Signature InstallationKey::sign(std::string_view message) const {
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), m_secretKey.data());
  return signature;
}

namespace {

Result<InstallationKey> createInstallationKey(CredentialStore& store) {
  ensureSodium();
  SecretBytes seed(kSeedBytes);
  randombytes_buf(seed.data(), seed.size());  // libsodium aborts the process if the source fails
  SecretBytes text = encodeBase64UrlSecret(seed.bytes());
  // The save comes before the key is built, so a key that could not be stored is never handed out;
  // the next run could not reproduce it.
  if (auto error = store.write(kInstallationService, kInstallationAccount, text.bytes()))
    return Error{"could not save installation key: " + *error};
  return InstallationKey(std::span<const unsigned char, kSeedBytes>(seed.data(), kSeedBytes));
}

}  // namespace

Result<InstallationKey> loadInstallationKey(CredentialStore& store) {
  CredentialRead read = store.read(kInstallationService, kInstallationAccount);
  switch (read.status) {
    case CredentialRead::Status::Unavailable:
      return Error{"credential store unavailable: " + read.error};
    case CredentialRead::Status::Failed:
      return Error{"could not read installation key: " + read.error};
    // Only a definite absence leads to a new key. Creating one after Unavailable or Failed could
    // replace an identity that is still in the store.
    case CredentialRead::Status::NotFound:
      return createInstallationKey(store);
    case CredentialRead::Status::Found:
      break;
  }
  std::optional<SecretBytes> seed = decodeBase64Url(read.text.text());
  if (!seed) return Error{"stored installation key is corrupt"};
  // The fixed-size span below requires exactly 32 bytes. Text can decode cleanly and still miss
  // that: 42 characters give 31 bytes, 44 give 33.
  if (seed->size() != kSeedBytes) return Error{"stored installation key has the wrong length"};
  return InstallationKey(std::span<const unsigned char, kSeedBytes>(seed->data(), kSeedBytes));
}

}  // namespace lanternby::auth
