#pragma once

// Command-line reading shared by the subcommands.

#include "service/base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

struct ListenAddress {
  std::string host = "127.0.0.1";  // an IP address; IPv6 without brackets
  int port = 8787;
  // "http://HOST:PORT", IPv6 in brackets.
  std::string url(int boundPort) const;
};
// "HOST:PORT" or "[IPv6]:PORT"; port 0 picks a free one.
std::optional<ListenAddress> parseListenAddress(std::string_view);

// The repository's shipped data (places.json, rooms/…): `explicitDir` when given, else data/
// under the working directory, else the web directory when the build copied the data there.
std::optional<std::filesystem::path> findAssetsDir(const std::optional<std::filesystem::path>& explicitDir,
                                                   const std::optional<std::filesystem::path>& webDir);

// Reads a whole number; nothing when the text is not one.
std::optional<long long> parseInteger(std::string_view);

// "90s", "30m", "1h", "24h", "7d" in milliseconds.
std::optional<long long> parseDuration(std::string_view);

}  // namespace lanternby
