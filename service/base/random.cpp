/*
 * Draws random bytes from libsodium and shapes them into UUIDs and URL-safe text, and checks the
 * form of UUIDs that come in. The generators share randomBytes, which relies on initializeCrypto
 * having succeeded first.
 */
#include "service/base/random.h"

#include "common/base64.h"

#include <sodium.h>

namespace lanternby {

// sodium_init returns 1 when the library is already set up, so a repeated call also succeeds.
bool initializeCrypto() { return sodium_init() >= 0; }

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string randomUuid() {
  auto bytes = randomBytes(16);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become 10, the
  // variant: 0xAB turns into 0x4B, and 0xFF into 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

std::string randomUrlText(std::size_t count) { return base64::encodeUrl(randomBytes(count)); }

bool isUuid(std::string_view s) {
  // The standard layout, versions 1 to 5, the RFC 4122 variant, any letter case.
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  if (s[14] < '1' || s[14] > '5') return false;
  // Setting bit 0x20 lowers A and B and leaves digits as they are; the loop has already ruled out
  // other characters.
  char variant = static_cast<char>(s[19] | 0x20);
  return variant == '8' || variant == '9' || variant == 'a' || variant == 'b';
}

}  // namespace lanternby
