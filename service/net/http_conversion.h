#pragma once

// A request head as Beast parsed it, as the API sees it. Only service/net and the HTTP fuzzer
// include this header (it names Beast).

#include "service/api/http_message.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace lanternby::net {

// Header names in lower case, in the order sent; the target split into path and query.
HttpRequest toHttpRequest(const boost::beast::http::request<boost::beast::http::string_body>&,
                          const std::string& remoteAddress);

}  // namespace lanternby::net
