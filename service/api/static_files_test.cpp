/*
 * Checks the three free functions behind static file serving: path resolution, content types and
 * range parsing. They work on their arguments alone, so the tests need no directory or file on
 * disk; serve() and link resolution are not exercised here.
 */
#include "service/api/static_files.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

// The accepted paths show that nested names and escaped spaces work. The refused ones cover parent
// directories in plain and escaped form, escaped separators of both kinds, hidden names, empty
// segments, a decoded NUL, a broken escape and a path without its leading slash.
TEST(StaticFiles, ResolvesOnlyPlainNamesBelowTheRoot) {
  std::filesystem::path root = "/srv/web";
  EXPECT_EQ(resolveStaticPath(root, "/"), root / "index.html");
  EXPECT_EQ(resolveStaticPath(root, "/mini.html"), root / "mini.html");
  EXPECT_EQ(resolveStaticPath(root, "/rooms/reading-room/seats.json"), root / "rooms/reading-room/seats.json");
  EXPECT_EQ(resolveStaticPath(root, "/fonts/Some%20Font.woff2"), root / "fonts/Some Font.woff2");
  for (std::string_view escape :
       {"/../etc/passwd", "/rooms/../../etc/passwd", "/%2e%2e/etc/passwd", "/rooms/%2E%2E/%2E%2E/x", "/a%2F..%2F..%2Fx",
        "/a%5C..%5Cx", "/.git/config", "/rooms/.hidden", "//etc/passwd", "/rooms//x", "/rooms/", "/a%00.html", "/%",
        "relative"})
    EXPECT_FALSE(resolveStaticPath(root, escape).has_value()) << escape;
}

TEST(StaticFiles, NamesTheContentTypesBrowsersNeed) {
  struct Case {
    std::string_view file, type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"app.wasm", "application/wasm"},
      {"style.css", "text/css; charset=utf-8"},
      {"places.json", "application/json; charset=utf-8"},
      {"flag.svg", "image/svg+xml"},
      {"font.woff2", "font/woff2"},
      {"rain.mp3", "audio/mpeg"},
      {"loop.MP4", "video/mp4"},
      {"plate.webp", "image/webp"},
      {"unknown.xyz", "application/octet-stream"},
      {"no-extension", "application/octet-stream"},
  };
  // "loop.MP4" shows that the case of an extension does not matter; the last two rows reach the
  // fallback type.
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.file), c.type) << c.file;
}

TEST(StaticFiles, ReadsSingleByteRanges) {
  // `offset` and `length` default to 0, so rows without a partial outcome leave them out.
  struct Case {
    std::string_view header;
    std::uint64_t size;
    RangeRequest outcome;
    std::uint64_t offset = 0, length = 0;
  } cases[] = {
      {"bytes=0-99", 1000, RangeRequest::Partial, 0, 100},
      {"bytes=500-", 1000, RangeRequest::Partial, 500, 500},
      {"bytes=-100", 1000, RangeRequest::Partial, 900, 100},
      {"bytes=-5000", 1000, RangeRequest::Partial, 0, 1000},
      {"bytes=900-5000", 1000, RangeRequest::Partial, 900, 100},
      {"bytes=999-999", 1000, RangeRequest::Partial, 999, 1},
      {"bytes=1000-", 1000, RangeRequest::Unsatisfiable},
      {"bytes=-0", 1000, RangeRequest::Unsatisfiable},
      {"bytes=0-", 0, RangeRequest::Unsatisfiable},
      {"bytes=5-1", 1000, RangeRequest::Whole},
      {"bytes=0-1,5-6", 1000, RangeRequest::Whole},
      {"items=0-1", 1000, RangeRequest::Whole},
      {"bytes=a-b", 1000, RangeRequest::Whole},
      {"bytes=", 1000, RangeRequest::Whole},
  };
  for (const auto& c : cases) {
    // A fresh range for each row, so no result carries over from the row before. Its values are
    // compared only for Partial, the one outcome that sets them.
    ByteRange range;
    EXPECT_EQ(parseRange(c.header, c.size, range), c.outcome) << c.header;
    if (c.outcome == RangeRequest::Partial) {
      EXPECT_EQ(range.offset, c.offset) << c.header;
      EXPECT_EQ(range.length, c.length) << c.header;
    }
  }
}

}  // namespace
}  // namespace lanternby
