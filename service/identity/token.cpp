#include "service/identity/token.h"

#include "service/base/random.h"

#include <sodium.h>

namespace lanternby {

std::string newAccessToken() { return randomUrlText(32); }

std::vector<std::uint8_t> tokenDigest(std::string_view token) {
  std::vector<std::uint8_t> digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return digest;
}

bool secretsEqual(std::string_view a, std::string_view b) {
  // Compare digests so neither the content nor the length leaks through timing.
  auto da = tokenDigest(a);
  auto db = tokenDigest(b);
  return sodium_memcmp(da.data(), db.data(), da.size()) == 0;
}

}  // namespace lanternby
