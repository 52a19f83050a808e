/*
 * Turns command-line text into typed values and finds the data directory. The parsers report bad
 * input as an empty optional, so callers decide how to complain. parseListenAddress and
 * parseDuration cut their text apart and leave the digits to parseInteger, then apply their own
 * ranges to its result.
 */
#include "service/app/options.h"

#include <charconv>

namespace lanternby {

std::string ListenAddress::url(int boundPort) const {
  bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(boundPort);
}

std::optional<long long> parseInteger(std::string_view text) {
  long long value = 0;
  if (text.empty()) return std::nullopt;
  // from_chars takes no leading space or plus sign and reports overflow as an error. The end check
  // refuses trailing text, so "80x" is not read as 80.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText;
  if (text.starts_with("[")) {
    // For "[::1]:8080" close is 4, which gives host "::1" and port text "8080".
    auto close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  auto port = parseInteger(portText);
  if (address.host.empty() || !port || *port < 0 || *port > 65535) return std::nullopt;
  address.port = static_cast<int>(*port);
  return address;
}

std::optional<std::filesystem::path> findAssetsDir(const std::optional<std::filesystem::path>& explicitDir,
                                                   const std::optional<std::filesystem::path>& webDir) {
  if (explicitDir) return explicitDir;
  std::error_code error;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  if (std::filesystem::is_regular_file("data/places.json", error)) return std::filesystem::path("data");
  if (webDir && std::filesystem::is_regular_file(*webDir / "places.json", error)) return webDir;
  return std::nullopt;
}

std::optional<long long> parseDuration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  auto amount = parseInteger(text.substr(0, text.size() - 1));
  // The bound applies to the count before its unit. The largest product, 87600 days, is about
  // 7.6e12 ms and fits in long long.
  if (!amount || *amount <= 0 || *amount > 3650LL * 24) return std::nullopt;
  switch (text.back()) {
    case 's':
      return *amount * 1000;
    case 'm':
      return *amount * 60'000;
    case 'h':
      return *amount * 3'600'000;
    case 'd':
      return *amount * 86'400'000;
    default:
      return std::nullopt;
  }
}

}  // namespace lanternby
