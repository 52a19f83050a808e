/*
 * Answers requests for files from one directory. serve() hands the request path to realFile(),
 * which builds a path from plain names with resolveStaticPath() and then checks where its links
 * lead. Size and modification time give the entity tag, and the tag and the range headers decide
 * between 304, 206, 416 and the whole file. File contents are not read here: the response names a
 * file, an offset and a length. The object keeps only its root, so each request looks at the disk
 * afresh.
 */
#include "service/api/static_files.h"

#include "service/api/responses.h"
#include "service/api/router.h"
#include "service/base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace lanternby {

namespace {

struct TypeEntry {
  std::string_view extension;
  std::string_view type;
};

// Extensions are written in lower case with their dot, as contentTypeFor() compares them. The size
// must equal the number of rows: with a row removed and 28 kept, an empty pair would remain at the
// end, and a file without an extension would match it and get an empty type.
constexpr std::array<TypeEntry, 28> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".map", "application/json; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".avif", "image/avif"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".ogg", "audio/ogg"},
    {".opus", "audio/ogg"},
    {".wav", "audio/wav"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
}};

// Accepts decimal digits only, over the whole text: "12x" fails because parsing stops early, "-1"
// because the type is unsigned, and a number beyond 64 bits because from_chars reports it out of
// range. `out` may already be written when "12x" is refused, so it counts only on success.
bool parseNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// A quoted tag such as "1000-5" for 1000 bytes modified at tick 5. It is built without reading the
// file, so a change shows only through its size or modification time.
std::string entityTag(std::uint64_t size, std::filesystem::file_time_type modified) {
  auto ticks = static_cast<long long>(modified.time_since_epoch().count());
  return "\"" + std::to_string(size) + "-" + std::to_string(ticks) + "\"";
}

// Compares whole path components, so /srv/web2/x is not within /srv/web although the text begins
// alike. Both paths must be canonical already, since a ".." would be compared as an ordinary name.
bool isWithin(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

}  // namespace

std::string_view contentTypeFor(const std::filesystem::path& path) {
  std::string extension = text::asciiLower(path.extension().string());
  for (const auto& entry : kTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

std::optional<std::filesystem::path> resolveStaticPath(const std::filesystem::path& root,
                                                       std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  if (requestPath == "/") return root / "index.html";
  std::filesystem::path resolved = root;
  std::string_view rest = requestPath.substr(1);
  // Takes one segment per turn. "/rooms/" yields "rooms" and then an empty segment, which is
  // refused, so a trailing slash never names a file.
  while (true) {
    auto slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    auto segment = decodePathSegment(raw);
    // Each segment is a plain name: not empty, not "." or "..", no separator after
    // decoding, not hidden. Joining only such names can never leave the root.
    if (!segment || segment->empty() || segment->front() == '.' || segment->find('/') != std::string::npos ||
        segment->find('\\') != std::string::npos)
      return std::nullopt;
    resolved /= *segment;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return resolved;
}

// Writes `range` only for Partial. Syntax it cannot read means Whole; Unsatisfiable is kept for a
// well-formed range that covers no byte of the file.
RangeRequest parseRange(std::string_view header, std::uint64_t size, ByteRange& range) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return RangeRequest::Whole;
  std::string_view spec = header.substr(kUnit.size());
  if (spec.find(',') != std::string_view::npos) return RangeRequest::Whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeRequest::Whole;
  std::string_view first = spec.substr(0, dash);
  std::string_view last = spec.substr(dash + 1);
  std::uint64_t start = 0, end = 0;
  if (first.empty()) {
    // "bytes=-N": the last N bytes.
    std::uint64_t suffix;
    if (!parseNumber(last, suffix)) return RangeRequest::Whole;
    if (suffix == 0 || size == 0) return RangeRequest::Unsatisfiable;
    // Comparing first keeps the unsigned subtraction from wrapping. With 1000 bytes, "-100" starts
    // at 900 and "-5000" at 0.
    start = suffix >= size ? 0 : size - suffix;
    end = size - 1;
  } else {
    if (!parseNumber(first, start)) return RangeRequest::Whole;
    if (last.empty()) {
      // For an empty file `size - 1` would wrap. The 0 is only a placeholder, as the check of
      // `start` below then refuses the range.
      end = size == 0 ? 0 : size - 1;
    } else if (!parseNumber(last, end) || end < start) {
      return RangeRequest::Whole;
    }
    if (start >= size) return RangeRequest::Unsatisfiable;
    // Comes after the check of `start`, so the shortened end is still not before the start:
    // "900-5000" of 1000 bytes becomes 900 to 999.
    if (end >= size) end = size - 1;
  }
  // `end` is the last byte included, hence the 1: bytes 0 to 99 are 100 bytes.
  range = {start, end - start + 1};
  return RangeRequest::Partial;
}

StaticFiles::StaticFiles(std::optional<std::filesystem::path> root) : m_root(std::move(root)) {}

// Needs a root, which it dereferences without a test; serve() checks for one before calling.
std::optional<std::filesystem::path> StaticFiles::realFile(std::string_view requestPath) const {
  auto path = resolveStaticPath(*m_root, requestPath);
  if (!path) return std::nullopt;
  // A symbolic link inside the directory may point anywhere: what is served is where the path
  // really leads, and only when that is inside the (real) directory.
  std::error_code error;
  // The root is resolved too, because it may itself be reached through a link and would then not
  // be a prefix of the resolved file.
  auto realRoot = std::filesystem::canonical(*m_root, error);
  if (error) return std::nullopt;
  // canonical() fails for a path that does not exist, so a missing file ends here as nothing.
  auto real = std::filesystem::canonical(*path, error);
  if (error || !isWithin(realRoot, real)) return std::nullopt;
  if (!std::filesystem::is_regular_file(real, error)) return std::nullopt;
  return real;
}

HttpResponse StaticFiles::serve(const HttpRequest& request) const {
  if (!m_root) return errorResponse(404, "not-found");
  auto path = realFile(request.path);
  std::error_code error;
  if (!path) return errorResponse(404, "not-found");
  std::uint64_t size = std::filesystem::file_size(*path, error);
  if (error) return errorResponse(404, "not-found");
  auto modified = std::filesystem::last_write_time(*path, error);
  std::string tag = entityTag(size, modified);

  HttpResponse response;
  response.setHeader("content-type", std::string(contentTypeFor(*path)));
  response.setHeader("accept-ranges", "bytes");
  response.setHeader("etag", tag);
  response.setHeader("cache-control", "no-cache");
  // Decided before any range is read, so a client whose copy is current gets 304 even when it also
  // asks for a range.
  if (auto match = request.header("if-none-match"); match && *match == tag) {
    response.status = 304;
    return response;
  }

  ByteRange range{0, size};
  auto rangeHeader = request.header("range");
  // A range for an older version of the file (If-Range with another tag) gets the whole file.
  bool rangeApplies = rangeHeader && (!request.header("if-range") || *request.header("if-range") == tag);
  switch (rangeApplies ? parseRange(*rangeHeader, size, range) : RangeRequest::Whole) {
    case RangeRequest::Whole:
      range = {0, size};
      break;
    // The header names the last byte, not the length: offset 900 and length 100 of 1000 bytes give
    // "bytes 900-999/1000". A partial range has at least one byte, so the subtraction cannot wrap.
    case RangeRequest::Partial:
      response.status = 206;
      response.setHeader("content-range", "bytes " + std::to_string(range.offset) + "-" +
                                              std::to_string(range.offset + range.length - 1) + "/" +
                                              std::to_string(size));
      break;
    case RangeRequest::Unsatisfiable: {
      // Starts from a fresh response, so the file's type and tag are not sent with the refusal.
      // The header tells the client the real size.
      HttpResponse refused = errorResponse(416, "range-not-satisfiable");
      refused.setHeader("content-range", "bytes */" + std::to_string(size));
      return refused;
    }
  }
  response.file = FileSlice{path->string(), range.offset, range.length};
  response.contentLength = range.length;
  return response;
}

}  // namespace lanternby
