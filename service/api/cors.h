#pragma once

// Cross-origin access: the desktop host's pages come from its own scheme origin, so the API must
// answer them; other origins are allowed only when the operator lists them. Requests from the
// service's own origin need nothing and are always allowed.

#include "service/api/http_message.h"

#include <optional>
#include <string>
#include <vector>

namespace lanternby {

inline constexpr const char* kDesktopOrigin = "lanternby://app";

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> allowedOrigins);

  // The request's Origin when it may read answers: listed, or the service's own origin.
  // Nothing when the request has no Origin or a foreign one.
  std::optional<std::string> allowedOrigin(const HttpRequest&) const;
  // A request from a page of a foreign origin (it has an Origin nobody allowed).
  bool isForeign(const HttpRequest&) const;

  bool isPreflight(const HttpRequest&) const;
  HttpResponse preflight(const HttpRequest&) const;
  void decorate(const HttpRequest&, HttpResponse&) const;

 private:
  std::vector<std::string> m_allowed;
};

}  // namespace lanternby
