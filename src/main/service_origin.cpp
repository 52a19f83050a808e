/*
 * Decides which service the host talks to and derives its http and websocket origins.
 * chooseServiceOrigin trims the configured value and falls back to the built-in one when nothing
 * is left. parseServiceUrl does the checking for both: it splits off scheme, host and port, drops
 * path, query and fragment, and allows plain http to loopback hosts alone. Failures come back as
 * an Error with a readable text.
 */
#include "service_origin.h"

#include <algorithm>
#include <cctype>

namespace lanternby::host {
namespace {

bool isLoopbackIPv4(std::string_view host) {
  // Four decimal parts, the first 127.
  int parts = 0;
  std::size_t start = 0;
  // The bound includes size() so that a trailing dot is seen: "127.0.0.1." gives one more, empty
  // part and is refused.
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(start, end - start);
    // At most three digits reach stoi, so it can neither overflow nor meet a non-digit.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    int value = std::stoi(std::string(part));
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    start = end + 1;
    if (end == host.size()) break;
  }
  return parts == 4;
}

bool isPort(std::string_view port) {
  // The length and digit checks come first, so stoi gets at most 99999, which fits an int, before
  // the limit is tested.
  return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit) &&
         std::stoi(std::string(port)) <= 65535;
}

}  // namespace

Result<ServiceOrigin> parseServiceUrl(std::string_view url) {
  std::string_view scheme;
  std::string_view rest;
  if (url.starts_with("http://")) {
    scheme = "http";
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    scheme = "https";
    rest = url.substr(8);
  } else {
    return Error{"service url must start with http:// or https://"};
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return Error{"service url must not carry credentials"};

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Error{"service url has a broken host"};
    // The brackets stay part of the host, which is why the loopback test compares with "[::1]".
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) return Error{"service url has a broken host"};
      port = after.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (authority.find(':') != std::string_view::npos && !isPort(port)) return Error{"service url has a broken port"};

  if (host.empty()) return Error{"service url has no host"};
  // Lower case makes "LOCALHOST" pass the loopback test and gives the origins one spelling.
  std::string lowered(host);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
  bool loopback = lowered == "localhost" || lowered == "[::1]" || isLoopbackIPv4(lowered);
  if (scheme == "http" && !loopback)
    return Error{"a service reached over plain http must be on this machine (a loopback address)"};

  std::string hostAndPort = lowered + (port.empty() ? "" : ":" + std::string(port));
  ServiceOrigin origin;
  origin.http = std::string(scheme) + "://" + hostAndPort;
  origin.websocket = std::string(scheme == "https" ? "wss" : "ws") + "://" + hostAndPort;
  origin.loopback = loopback;
  return origin;
}

Result<ServiceOrigin> chooseServiceOrigin(std::string_view builtIn, const char* configured) {
  std::string_view value = configured ? configured : "";
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  // A configured value that does not parse is an error, not a reason to use the built-in origin;
  // the message then starts with the variable's name. A null or blank value does fall through.
  if (!value.empty()) {
    auto parsed = parseServiceUrl(value);
    if (!parsed.ok()) return Error{std::string(kServiceUrlVariable) + ": " + parsed.error().code};
    return parsed;
  }
  auto parsed = parseServiceUrl(builtIn);
  if (!parsed.ok()) return Error{"the built-in service origin: " + parsed.error().code};
  return parsed;
}

}  // namespace lanternby::host
