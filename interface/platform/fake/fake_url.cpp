/*
 * Splits an absolute address into the parts of a PageLocation by cutting pieces off one shrinking
 * view: scheme, then fragment, then query, then authority, with the path as what remains. The
 * order matters, because each cut removes characters that would confuse the next. The origin and
 * href are then put together from the normalized parts, and the query is decoded into pairs last.
 */
#include "fake_url.h"

#include <algorithm>
#include <cctype>

namespace lanternby {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

}  // namespace

// Decodes "a%20b+c" to "a b c". A "%" without two hex digits after it is kept as it is, so
// malformed input never fails.
std::string decodeQueryComponent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<PageLocation> parseLocation(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  std::string scheme = lower(url.substr(0, colon));
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view rest = url.substr(colon + 1);

  PageLocation location;
  location.protocol = scheme + ":";

  // The fragment goes first because it may itself contain "?" or "/". A lone "#" leaves the hash
  // empty.
  std::size_t hashAt = rest.find('#');
  if (hashAt != std::string_view::npos) {
    location.hash = hashAt + 1 < rest.size() ? std::string(rest.substr(hashAt)) : "";
    rest = rest.substr(0, hashAt);
  }
  std::size_t queryAt = rest.find('?');
  std::string_view query;
  if (queryAt != std::string_view::npos) {
    query = rest.substr(queryAt + 1);
    location.search = query.empty() ? "" : "?" + std::string(query);
    rest = rest.substr(0, queryAt);
  }

  std::string authority;
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    std::size_t slash = rest.find('/');
    authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // Credentials are removed before the port is looked for, as "user:pw@host" has a colon of its
    // own.
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);  // credentials are not kept
    std::size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']') == std::string::npos) {
      location.port = authority.substr(portColon + 1);
      authority = authority.substr(0, portColon);
      if (!std::all_of(location.port.begin(), location.port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
      // Only the scheme's own default is dropped: 80 disappears for http but stays for https.
      if (location.port == defaultPort(scheme)) location.port.clear();
    }
    location.hostname = lower(authority);
    if (location.hostname.empty() && scheme != "file") return std::nullopt;
    location.host = location.port.empty() ? location.hostname : location.hostname + ":" + location.port;
  }
  // With a host, an empty path becomes "/"; without one, as in "mailto:x", the remaining text is
  // the path.
  location.pathname = rest.empty() && !location.host.empty() ? "/" : std::string(rest);
  bool special = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
  location.origin = special ? scheme + "://" + location.host : "null";
  location.href = location.protocol + (location.host.empty() && scheme != "file" ? "" : "//") + location.host +
                  location.pathname + location.search + location.hash;

  // For "diag&water=off" this adds ("diag", "") and then ("water", "off"). Repeated names are all
  // kept, in order, and empty pieces from "&&" are skipped.
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    std::string key = decodeQueryComponent(pair.substr(0, equals));
    std::string value = equals == std::string_view::npos ? "" : decodeQueryComponent(pair.substr(equals + 1));
    location.query.emplace_back(std::move(key), std::move(value));
  }
  return location;
}

}  // namespace lanternby
