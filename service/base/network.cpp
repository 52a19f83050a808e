/*
 * Turns a client address into a text key for its network, by parsing it to bytes and printing only
 * the leading ones. Different spellings of one IPv6 address therefore give the same key.
 */
#include "service/base/network.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace lanternby {

std::string networkOf(std::string_view address) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(address);
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + ".0/24";
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    static constexpr std::array<std::uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin()))
      return std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." + std::to_string(bytes[14]) + ".0/24";
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "%x:%x:%x:%x::/64", (bytes[0] << 8) | bytes[1], (bytes[2] << 8) | bytes[3],
                  (bytes[4] << 8) | bytes[5], (bytes[6] << 8) | bytes[7]);
    return prefix;
  }
  return text;
}

}  // namespace lanternby
