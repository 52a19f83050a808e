#pragma once

// An installation key for tests: signs the way the host and the browser do (pure Ed25519).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanternby::testing {

class TestIdentity {
 public:
  static TestIdentity generate();
  static TestIdentity fromSeed(const std::array<std::uint8_t, 32>& seed);

  const std::array<std::uint8_t, 32>& publicKey() const { return m_publicKey; }
  std::string publicKeyText() const;                 // URL-safe base64, 43 characters
  std::string sign(std::string_view message) const;  // URL-safe base64, 86 characters

  // The session request body for a challenge, as the clients build it.
  std::string sessionBody(std::string_view challengeId, std::string_view challenge) const;

 private:
  std::array<std::uint8_t, 32> m_publicKey{};
  std::array<std::uint8_t, 64> m_secretKey{};
};

}  // namespace lanternby::testing
