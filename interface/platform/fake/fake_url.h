// A small absolute-URL parser for the fakes (FakePage's location): scheme, credentials, host,
// port, path, query and fragment, with the scheme and host lower-cased, default ports dropped
// and the query decoded as a form (+ is a space). Browsers' full WHATWG parsing is the web
// adapter's business; this covers the addresses tests use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interface/platform/page.h"

namespace lanternby {

std::optional<PageLocation> parseLocation(std::string_view url);
std::string decodeQueryComponent(std::string_view text);

}  // namespace lanternby
