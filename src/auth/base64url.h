// common/base64.h's URL-safe form ("-", "_", no padding) over the installation's secret buffers,
// decoded strictly: padding, the standard alphabet, whitespace and non-zero trailing bits are all
// refused.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "secret_bytes.h"

namespace lanternby::auth {

std::string encodeBase64Url(std::span<const unsigned char>);
// For secret bytes: the text is as secret as the bytes.
SecretBytes encodeBase64UrlSecret(std::span<const unsigned char>);
std::optional<SecretBytes> decodeBase64Url(std::string_view text);

}  // namespace lanternby::auth
