/*
 * Turns a request for the application's own scheme into a response. The URL is checked, decoded
 * and reduced to a relative path, the asset found under it is decompressed, and the body is cut to
 * the requested range. A refusal on the way to the asset is a 404, a failed decompression a 500.
 * The range and length logic sits in answerWithBody, which knows nothing of the asset table.
 */
#include "app_scheme.h"

#include "app_identity.h"
#include "byte_range.h"
#include "content_type.h"
#include "url_path.h"

namespace lanternby::host {

platform::SchemeResponse notFound() {
  platform::SchemeResponse response;
  response.status = 404;
  response.contentType = "text/plain; charset=utf-8";
  response.body = "not found";
  return response;
}

platform::SchemeResponse answerWithBody(const platform::SchemeRequest& request, std::string_view contentType,
                                        std::string content) {
  platform::SchemeResponse response;
  response.contentType = std::string(contentType);
  response.headers.emplace_back("Accept-Ranges", "bytes");
  // Taken before the body is moved or cut, because Content-Range names the full size: bytes=2-4 of
  // a 10-byte body gives status 206, "bytes 2-4/10" and three bytes.
  std::uint64_t size = content.size();
  RangeDecision decision =
      decideRange(request.range ? std::optional<std::string_view>(*request.range) : std::nullopt, size);
  switch (decision.kind) {
    case RangeDecision::Kind::Whole:
      response.status = 200;
      response.body = std::move(content);
      break;
    case RangeDecision::Kind::Partial:
      response.status = 206;
      response.headers.emplace_back("Content-Range", "bytes " + std::to_string(decision.range.first) + "-" +
                                                         std::to_string(decision.range.last) + "/" +
                                                         std::to_string(size));
      response.body = content.substr(decision.range.first, decision.range.length());
      break;
    case RangeDecision::Kind::Unsatisfiable:
      response.status = 416;
      response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      break;
  }
  // Set before a HEAD body is dropped, so HEAD reports the length that GET would send. For a 416
  // the body was never filled and the length is 0.
  response.headers.emplace_back("Content-Length", std::to_string(response.body.size()));
  if (request.method == "HEAD") response.body.clear();
  return response;
}

platform::SchemeResponse serveAppScheme(const AssetTable& table, const platform::SchemeRequest& request,
                                        const std::string& contentSecurityPolicy) {
  // The lambda gathers the early returns in one place, so the policy header below is added to
  // errors as well.
  platform::SchemeResponse response = [&] {
    if (request.method != "GET" && request.method != "HEAD") return notFound();
    auto parts = splitUrl(request.uri);
    if (!parts || parts->scheme != kAppScheme || parts->host != kAppHost) return notFound();
    // Decoding comes before the path check, so that escapes such as %2e%2e and %2F are judged as
    // the dots and slashes they stand for.
    auto decoded = percentDecode(parts->path);
    if (!decoded) return notFound();
    std::string path = *decoded == "" || *decoded == "/" ? "index.html" : *decoded;
    auto relative = safeRelativePath(path);
    if (!relative) return notFound();
    const EmbeddedAsset* asset = table.find(*relative);
    if (!asset) return notFound();
    auto content = AssetTable::decompress(*asset);
    if (!content) {
      platform::SchemeResponse damaged;
      damaged.status = 500;
      damaged.contentType = "text/plain; charset=utf-8";
      damaged.body = content.error().code;
      return damaged;
    }
    return answerWithBody(request, contentTypeForPath(*relative), std::move(content).value());
  }();
  response.headers.emplace_back("Content-Security-Policy", contentSecurityPolicy);
  return response;
}

}  // namespace lanternby::host
