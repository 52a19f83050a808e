// The installation's Ed25519 identity, loaded from the credential store (or created there on first
// use) for one signing operation and wiped when that operation ends.
#pragma once

#include "common/result.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "credential_store.h"

namespace lanternby::auth {

inline constexpr size_t kSeedBytes = 32;
inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSignatureBytes = 64;

using PublicKey = std::array<unsigned char, kPublicKeyBytes>;
using Signature = std::array<unsigned char, kSignatureBytes>;

class InstallationKey {
 public:
  explicit InstallationKey(std::span<const unsigned char, kSeedBytes> seed);
  ~InstallationKey();

  // Not copyable: the secret key exists once, and a move leaves zeros behind.
  InstallationKey(InstallationKey&&) noexcept;
  InstallationKey& operator=(InstallationKey&&) = delete;
  InstallationKey(const InstallationKey&) = delete;
  InstallationKey& operator=(const InstallationKey&) = delete;

  const PublicKey& publicKey() const { return m_publicKey; }
  Signature sign(std::string_view message) const;

 private:
  // libsodium's 64-byte secret key: the seed followed by the public key.
  std::array<unsigned char, 64> m_secretKey{};
  PublicKey m_publicKey{};
};

// Reads the stored seed, or creates and stores a new one when there is none. On failure the
// result is the error text the commands report.
Result<InstallationKey> loadInstallationKey(CredentialStore&);

}  // namespace lanternby::auth
