/*
 * Copies a parsed Beast request into the service's own HttpRequest, with header names in lower
 * case and the target split into path and query; the body is not copied.
 */
#include "service/net/http_conversion.h"

#include <algorithm>
#include <cctype>

namespace lanternby::net {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

HttpRequest toHttpRequest(const boost::beast::http::request<boost::beast::http::string_body>& message,
                          const std::string& remoteAddress) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  // Only the first '?' splits: "/a?b=1?c" gives "/a" and "b=1?c". Without one, npos makes the path
  // the whole target.
  auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  for (const auto& field : message) {
    auto name = field.name_string();
    request.headers.emplace_back(lowerCase(std::string_view(name.data(), name.size())), std::string(field.value()));
  }
  request.remoteAddress = remoteAddress;
  return request;
}

}  // namespace lanternby::net
