/*
 * Adapts the shared base64 helpers to SecretBytes, so secret text and decoded bytes are written
 * straight into buffers sized beforehand.
 */
#include "base64url.h"

#include "common/base64.h"

namespace lanternby::auth {

std::string encodeBase64Url(std::span<const unsigned char> bytes) { return base64::encodeUrl(bytes); }

SecretBytes encodeBase64UrlSecret(std::span<const unsigned char> bytes) {
  SecretBytes text(base64::encodedUrlSize(bytes.size()));
  base64::encodeUrlInto(bytes, {reinterpret_cast<char*>(text.data()), text.size()});
  return text;
}

std::optional<SecretBytes> decodeBase64Url(std::string_view text) {
  SecretBytes bytes(base64::decodedUrlCapacity(text.size()));
  auto decoded = base64::decodeUrlInto(text, {bytes.data(), bytes.size()});
  if (!decoded) return std::nullopt;
  // The capacity comes from the text length; the decoder's count sets the final size.
  bytes.shrink(*decoded);
  return bytes;
}

}  // namespace lanternby::auth
