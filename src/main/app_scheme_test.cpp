/*
 * Drives serveAppScheme with a table of six small files and checks status, headers and body for
 * plain files, refused addresses, byte ranges, HEAD and a damaged entry. The fixture owns the
 * table, and its get() fills in the method, the range and the policy, so a test names only what
 * differs.
 */
#include "app_scheme.h"

#include <gtest/gtest.h>

#include "test_assets.h"

namespace lanternby::host {
namespace {

constexpr char kPolicy[] = "default-src 'self'";

// Compares names exactly, including case, and returns the first match. The marker for a missing
// header lets a test assert absence with the same comparison it uses for a value.
std::string header(const platform::SchemeResponse& response, std::string_view name) {
  for (auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "(absent)";
}

class AppSchemeTest : public ::testing::Test {
 protected:
  // app.wasm is given an explicit length of 8 because its content begins with a zero byte, at
  // which a string built from a plain literal would end. The digits in settle.mp3 equal their own
  // offsets, so a range can be read straight off the body.
  AppSchemeTest()
      : m_assets({{"index.html", "<!doctype html><title>Lanternby</title>"},
                  {"mini.html", "<!doctype html><title>Lanternby</title><div id=pill></div>"},
                  {"app.wasm", std::string("\0asm\1\0\0\0", 8)},
                  {"rooms/reading-room/plate.png", "PNG-bytes"},
                  {"sounds/settle.mp3", "0123456789"},
                  {"fonts/newsreader.woff2", "wOF2"}}) {}

  platform::SchemeResponse get(std::string uri, std::optional<std::string> range = std::nullopt,
                               std::string method = "GET") {
    platform::SchemeRequest request{std::move(uri), std::move(method), std::move(range)};
    return serveAppScheme(m_assets.table(), request, kPolicy);
  }

  // GoogleTest builds a new fixture for each test, so the entry damaged in one test is whole in
  // the next.
  TestAssets m_assets;
};

// Besides plain files the cases cover the bare root, which yields index.html, a query with a
// fragment, which take no part in the lookup, and an escape: %70 is "p", so %70late.png finds
// plate.png.
TEST_F(AppSchemeTest, ServesDecompressedFilesWithTheirContentTypes) {
  struct Case {
    const char* uri;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"lanternby://app/index.html", "text/html; charset=utf-8", "<!doctype html><title>Lanternby</title>"},
      {"lanternby://app/", "text/html; charset=utf-8", "<!doctype html><title>Lanternby</title>"},
      {"lanternby://app/mini.html?diag#x", "text/html; charset=utf-8",
       "<!doctype html><title>Lanternby</title><div id=pill></div>"},
      {"lanternby://app/app.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
      {"lanternby://app/rooms/reading-room/plate.png", "image/png", "PNG-bytes"},
      {"lanternby://app/rooms/reading-room/%70late.png", "image/png", "PNG-bytes"},
      {"lanternby://app/fonts/newsreader.woff2", "font/woff2", "wOF2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto response = get(c.uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, c.type);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(header(response, "Content-Length"), std::to_string(c.body.size()));
    // The body is sent already decompressed, so announcing an encoding would make the page try to
    // decode it again.
    EXPECT_EQ(header(response, "Content-Encoding"), "(absent)");
  }
}

// The addresses fail for different reasons: missing.html has no entry, ..%2F and %2e%2e become
// parent steps once decoded, "other" is the wrong host, asset: is the wrong scheme, and %zz is not
// a valid escape.
TEST_F(AppSchemeTest, AnythingElseIsNotFoundAndNothingEscapesTheTable) {
  for (const char* uri : {"lanternby://app/missing.html", "lanternby://app/rooms/", "lanternby://app/rooms",
                          "lanternby://app/../index.html", "lanternby://app/rooms/..%2Findex.html",
                          "lanternby://app/%2e%2e/index.html", "lanternby://app//index.html",
                          "lanternby://app/rooms/reading-room/./plate.png", "lanternby://app/index.html%00",
                          "lanternby://other/index.html", "asset://app/index.html", "lanternby://app/%zz"}) {
    SCOPED_TRACE(uri);
    auto response = get(uri);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy);
  }
  // The address is valid here, so the 404 comes from the method alone.
  EXPECT_EQ(get("lanternby://app/index.html", std::nullopt, "POST").status, 404);
}

TEST_F(AppSchemeTest, EveryResponseCarriesThePolicy) {
  EXPECT_EQ(header(get("lanternby://app/index.html"), "Content-Security-Policy"), kPolicy);
  EXPECT_EQ(header(get("lanternby://app/sounds/settle.mp3", "bytes=2-4"), "Content-Security-Policy"), kPolicy);
}

// The body has ten bytes, at offsets 0 to 9. Ranges include both ends, so 2-4 is three bytes; -3
// means the last three, offsets 7 to 9; and 10- starts just past the end, which gives a 416
// carrying the size alone.
TEST_F(AppSchemeTest, AnswersByteRangesForMedia) {
  auto partial = get("lanternby://app/sounds/settle.mp3", "bytes=2-4");
  EXPECT_EQ(partial.status, 206);
  EXPECT_EQ(partial.body, "234");
  EXPECT_EQ(partial.contentType, "audio/mpeg");
  EXPECT_EQ(header(partial, "Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(header(partial, "Content-Length"), "3");
  EXPECT_EQ(header(partial, "Accept-Ranges"), "bytes");

  auto tail = get("lanternby://app/sounds/settle.mp3", "bytes=-3");
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, "789");

  auto beyond = get("lanternby://app/sounds/settle.mp3", "bytes=10-");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(header(beyond, "Content-Range"), "bytes */10");
  EXPECT_TRUE(beyond.body.empty());

  // HEAD keeps the length of the body it leaves out.
  auto head = get("lanternby://app/sounds/settle.mp3", std::nullopt, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(header(head, "Content-Length"), "10");
  EXPECT_TRUE(head.body.empty());
}

TEST_F(AppSchemeTest, ADamagedEntryIsAnErrorNotAWrongBody) {
  m_assets.damageForTesting(0);  // "app.wasm", first in path order
  auto response = get("lanternby://app/app.wasm");
  EXPECT_EQ(response.status, 500);
  // Entries are decompressed separately on request, so damage to one does not affect another.
  EXPECT_EQ(get("lanternby://app/index.html").status, 200);
}

}  // namespace
}  // namespace lanternby::host
