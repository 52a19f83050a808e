#pragma once

// The API's table of routes: a method, a path pattern and a handler. Patterns are literal
// segments and "{name}" segments that capture one percent-decoded segment, e.g.
// "/v1/me/blocks/{accountId}". A path that matches a pattern under another method answers 405.

#include "service/api/http_message.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

struct RouteParams {
  std::map<std::string, std::string, std::less<>> values;
  const std::string& operator[](std::string_view name) const;
};

using RouteHandler = std::function<HttpResponse(const HttpRequest&, const RouteParams&)>;

class Router {
 public:
  void add(std::string method, std::string_view pattern, RouteHandler handler);

  struct Match {
    const RouteHandler* handler = nullptr;  // nullptr: no route for this method
    RouteParams params;
    std::vector<std::string> allowedMethods;  // when the path exists under other methods
  };
  // Nothing matched at all: handler null and allowedMethods empty.
  Match match(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    RouteHandler handler;
  };
  std::vector<Route> m_routes;
};

// Percent-decoding of one path segment; nothing for a malformed escape or a decoded NUL.
std::optional<std::string> decodePathSegment(std::string_view);

}  // namespace lanternby
