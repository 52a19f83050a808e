// Feeds arbitrary bytes to the service's HTTP front as one request arrives on a socket: Beast's
// head parser under the service's limits, the conversion to the API's request, the route table,
// and the static files with their path resolution, links and Range headers. Nothing may crash,
// and every answer must hold to the rules: no file outside the web directory, no range outside
// its file.

#include "service/api/router.h"
#include "service/api/static_files.h"
#include "service/net/http_conversion.h"

#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <stdlib.h>

using namespace lanternby;
namespace http = boost::beast::http;

namespace {

// A small web directory, made once: a page, a media file, a link out of it and one within it.
struct WebTree {
  WebTree() {
    char pattern[] = "/tmp/lanternby-http-fuzz-XXXXXX";
    base = ::mkdtemp(pattern);
    std::filesystem::create_directories(base / "web/sounds");
    std::ofstream(base / "web/index.html") << "<!doctype html>";
    std::ofstream(base / "web/sounds/rain.mp3") << std::string(1000, 'r');
    std::ofstream(base / "secret.txt") << "outside";
    std::filesystem::create_symlink(base / "secret.txt", base / "web/escape.txt");
    std::filesystem::create_directory_symlink(base, base / "web/up");
    std::filesystem::create_symlink(base / "web/sounds/rain.mp3", base / "web/rain.mp3");
    realWeb = std::filesystem::canonical(base / "web");
  }
  ~WebTree() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  std::filesystem::path base, realWeb;
};

Router routeTable() {
  Router router;
  auto echo = [](const HttpRequest&, const RouteParams& params) {
    for (const auto& [name, value] : params.values)
      if (value.empty() || value.find('\0') != std::string::npos) std::abort();
    return HttpResponse{};
  };
  for (const char* pattern : {"/v1/auth/challenge", "/v1/me", "/v1/me/profile", "/v1/me/blocks/{accountId}",
                              "/v1/avatars/{file}", "/v1/profiles/{accountId}/history", "/v1/{a}/{b}/{c}"}) {
    router.add("GET", pattern, echo);
    router.add("POST", pattern, echo);
  }
  router.add("DELETE", "/v1/me/blocks/{accountId}", echo);
  return router;
}

void checkStaticAnswer(const WebTree& tree, const StaticFiles& files, const HttpRequest& request) {
  HttpResponse response = files.serve(request);
  switch (response.status) {
    case 200:
    case 206: {
      if (!response.file) std::abort();
      std::filesystem::path served = response.file->path;
      auto [rootEnd, at] = std::mismatch(tree.realWeb.begin(), tree.realWeb.end(), served.begin(), served.end());
      if (rootEnd != tree.realWeb.end()) std::abort();  // a file outside the web directory
      std::uint64_t size = std::filesystem::file_size(served);
      if (response.file->offset + response.file->length > size) std::abort();
      if (response.status == 206 && response.file->length == 0) std::abort();
      break;
    }
    case 304:
    case 404:
    case 416:
      break;
    default:
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const WebTree tree;
  static const Router router = routeTable();
  static const StaticFiles files(tree.base / "web");

  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code error;
  std::size_t used = 0;
  while (used < size && !parser.is_done() && !error)
    used += parser.put(boost::asio::const_buffer(data + used, size - used), error);
  if (!parser.is_header_done()) return 0;

  HttpRequest request = net::toHttpRequest(parser.get(), "203.0.113.7");
  if (request.method.empty() || request.path.find('?') != std::string::npos) std::abort();
  for (const auto& [name, value] : request.headers)
    for (char c : name)
      if (c >= 'A' && c <= 'Z') std::abort();

  auto match = router.match(request.method, request.path);
  if (match.handler) (void)(*match.handler)(request, match.params);

  checkStaticAnswer(tree, files, request);
  if (auto range = request.header("range")) {
    for (std::uint64_t fileSize : {0ull, 1ull, 1000ull, ~0ull}) {
      ByteRange parsed;
      if (parseRange(*range, fileSize, parsed) == RangeRequest::Partial &&
          (parsed.length == 0 || parsed.offset + parsed.length > fileSize ||
           parsed.offset + parsed.length < parsed.offset))
        std::abort();
    }
  }
  return 0;
}
