// Signing in to the service as a client does: an Ed25519 installation key, the challenge and
// session exchange, and finishing onboarding with a profile.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/base/result.h"

namespace lanternby::bots {

struct ServiceAddress {
  std::string host;
  int port = 0;
  std::string url() const;  // "http://HOST:PORT"
};
// "http://HOST:PORT" (a trailing "/" is allowed).
ApiResult<ServiceAddress> parseServiceAddress(std::string_view url);

// A fresh Ed25519 key pair, like one installation of the app. The secret key stays in memory.
class Installation {
 public:
  Installation();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;
  std::string publicKey() const;                     // base64url, 43 characters
  std::string sign(std::string_view message) const;  // base64url, 86 characters

 private:
  std::array<std::uint8_t, 32> m_public{};
  std::array<std::uint8_t, 64> m_secret{};
};

struct Session {
  std::string accessToken;
  std::string expiresAt;
  nlohmann::json account;
};

// POST "/v1/auth/challenge", then POST "/v1/auth/session" with the signed challenge.
ApiResult<Session> signIn(const ServiceAddress& service, const Installation& installation);
// PUT "/v1/me/profile"; an empty city or country is left out. Gives the updated account.
ApiResult<nlohmann::json> saveProfile(const ServiceAddress& service, const std::string& accessToken,
                                      const std::string& displayName, const std::string& city,
                                      const std::string& country);

}  // namespace lanternby::bots
