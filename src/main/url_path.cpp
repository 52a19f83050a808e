/*
 * Takes an address apart in three separate steps: split it, decode the path, then check that the
 * path stays below its root. The order matters: the check sees only plain text, so "%2e%2e" passes
 * it unless decoded first. Each step answers with nothing when it refuses its input.
 */
#include "url_path.h"

namespace lanternby::host {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<UrlParts> splitUrl(std::string_view url) {
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = std::string(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  // Cut before the slash is searched, so a slash inside a query cannot start the path: "app?x=/a"
  // has the host "app" and no path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::size_t slash = rest.find('/');
  parts.host = std::string(rest.substr(0, slash));
  parts.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  return parts;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must exist: in "abc%4" the index is 3, and 3 + 2 reaches the length 5, so it is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char value = static_cast<char>(high * 16 + low);
    if (value == '\0') return std::nullopt;
    decoded.push_back(value);
    i += 2;
  }
  return decoded;
}

std::optional<std::string> safeRelativePath(std::string_view decodedPath) {
  std::string_view path = decodedPath;
  // Only one leading slash is dropped; "//a" keeps an empty first segment and is refused below.
  if (path.starts_with("/")) path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  for (char c : path) {
    // The cast keeps bytes of 0x80 and above, as in UTF-8 names, from counting as negative and so
    // as control characters.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find('/', start);
    std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A trailing slash leaves an empty last segment, so "rooms/" is refused as well.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(path);
}

}  // namespace lanternby::host
