#include "base64url.h"

#include <sodium.h>

namespace lanternby::auth {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

size_t encodedLength(size_t bytes) {
  return sodium_base64_ENCODED_LEN(bytes, kVariant) - 1;  // without the terminator
}

}  // namespace

std::string encodeBase64Url(std::span<const unsigned char> bytes) {
  std::string text(encodedLength(bytes.size()) + 1, '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.pop_back();
  return text;
}

SecretBytes encodeBase64UrlSecret(std::span<const unsigned char> bytes) {
  SecretBytes text(encodedLength(bytes.size()) + 1);
  sodium_bin2base64(reinterpret_cast<char*>(text.data()), text.size(), bytes.data(), bytes.size(), kVariant);
  text.shrink(text.size() - 1);
  return text;
}

std::optional<SecretBytes> decodeBase64Url(std::string_view text) {
  // Room for every byte the text could hold, so that only the text itself can make it fail.
  SecretBytes bytes(text.size() / 4 * 3 + 3);
  size_t decoded = 0;
  // No characters to ignore and no end pointer: libsodium then refuses anything but the whole
  // text in the URL-safe alphabet, an impossible length and non-zero trailing bits.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, nullptr, kVariant) !=
      0)
    return std::nullopt;
  bytes.shrink(decoded);
  return bytes;
}

}  // namespace lanternby::auth
