/*
 * Keeps a list of routes and finds the handler for a method and path. Patterns and request paths
 * are cut by the same splitPath, then compared segment by segment, with captures decoded into
 * RouteParams. Routes are tried in the order they were added and the first full match wins.
 */
#include "service/api/router.h"

#include <optional>

namespace lanternby {

namespace {

// Empty segments are kept: "/a/" gives "a" and "", so it does not match the pattern "/a". The
// views point into the given path, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  if (path.empty() || path.front() != '/') return segments;
  path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

bool isCapture(std::string_view segment) {
  // A bare "{}" has no name to store under and is treated as literal text.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::string& RouteParams::operator[](std::string_view name) const {
  // Static because a reference is returned; an unknown name reads as empty text.
  static const std::string empty;
  auto it = values.find(name);
  return it == values.end() ? empty : it->second;
}

std::optional<std::string> decodePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    if (c == '%') {
      // Both digits must be there: "%4" is refused, "%41" becomes "A".
      if (i + 2 >= segment.size()) return std::nullopt;
      int high = hexValue(segment[i + 1]);
      int low = hexValue(segment[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

void Router::add(std::string method, std::string_view pattern, RouteHandler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (auto segment : splitPath(pattern)) route.segments.emplace_back(segment);
  m_routes.push_back(std::move(route));
}

// The handler pointer refers into m_routes, so adding a route afterwards can invalidate it. Test
// it first: allowedMethods may hold entries from earlier routes even on success. With no handler,
// an empty list means that no route fits the path.
Router::Match Router::match(std::string_view method, std::string_view path) const {
  Match result;
  auto segments = splitPath(path);
  for (const Route& route : m_routes) {
    if (route.segments.size() != segments.size()) continue;
    RouteParams params;
    bool matched = true;
    for (std::size_t i = 0; i < segments.size() && matched; ++i) {
      const std::string& expected = route.segments[i];
      if (isCapture(expected)) {
        // Decoded only after splitting, so "%2F" puts a slash inside the value instead of starting
        // a new segment. Literal segments are compared undecoded.
        auto decoded = decodePathSegment(segments[i]);
        matched = decoded.has_value() && !decoded->empty();
        if (matched) params.values[expected.substr(1, expected.size() - 2)] = std::move(*decoded);
      } else {
        matched = segments[i] == expected;
      }
    }
    if (!matched) continue;
    if (route.method == method || (method == "HEAD" && route.method == "GET")) {
      result.handler = &route.handler;
      result.params = std::move(params);
      return result;
    }
    result.allowedMethods.push_back(route.method);
  }
  return result;
}

}  // namespace lanternby
