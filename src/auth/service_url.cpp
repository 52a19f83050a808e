/*
 * Reduces an address to its origin, or to nothing when it is malformed or would use plain http to
 * another machine. The text is trimmed, the scheme is matched, the authority is cut out and split
 * into host and port, and the origin is then rebuilt with scheme and host in lower case.
 */
#include "service_url.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lanternby::auth {

namespace {

// Strips the ends only; text made up of nothing but spaces gives an empty string.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string builtInServiceUrl() { return LANTERNBY_API_ORIGIN; }

std::optional<std::string> serviceOriginOf(std::string_view url) {
  std::string text = trimmed(url);
  std::string_view rest = text;
  std::string scheme;
  for (const char* candidate : {"https", "http"}) {
    std::string prefix = std::string(candidate) + "://";
    if (rest.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), rest.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      scheme = candidate;
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  if (scheme.empty()) return std::nullopt;
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user part before '@' is refused, not stripped.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  // An IPv6 address contains colons itself, so its host ends at the bracket: "[::1]:8787" splits
  // into "[::1]" and ":8787". Other hosts end at the first colon.
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty()) return std::nullopt;
  if (size_t after = host.size(); after < authority.size()) {
    std::string_view port = authority.substr(after);
    // What follows the host must be a colon and at least one digit, so ":" and ":80x" both fail,
    // as does text stuck to a closing bracket.
    if (port.size() < 2 || port.front() != ':' || port.find_first_not_of("0123456789", 1) != std::string_view::npos)
      return std::nullopt;
  }

  std::string lowerHost;
  for (char c : host) lowerHost.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // The prefix alone would let "127.example.org" through as loopback; requiring only digits and
  // dots rules out such names.
  bool loopbackIpv4 = lowerHost.starts_with("127.") && lowerHost.find_first_not_of("0123456789.") == std::string::npos;
  bool loopback = loopbackIpv4 || lowerHost == "localhost" || lowerHost == "[::1]";
  if (scheme == "http" && !loopback) return std::nullopt;
  std::string origin = scheme + "://" + lowerHost;
  // Adds the port as it was written, or nothing when there is none.
  origin.append(authority.substr(host.size()));
  return origin;
}

}  // namespace lanternby::auth
