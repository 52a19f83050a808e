/*
 * Checks splitting, decoding and the path check each on its own, with the refused inputs beside
 * the accepted ones.
 */
#include "url_path.h"

#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

TEST(UrlPath, SplitsSchemeHostAndPathWithoutQueryOrFragment) {
  auto parts = splitUrl("lanternby://app/rooms/a%20b.png?x=1#top");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "lanternby");
  EXPECT_EQ(parts->host, "app");
  EXPECT_EQ(parts->path, "/rooms/a%20b.png");

  // Without a slash after the host the path is empty, not "/".
  auto bare = splitUrl("lanternby://app");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, "");
  EXPECT_FALSE(splitUrl("no-scheme/index.html"));
}

TEST(UrlPath, PercentDecodingRefusesBrokenEscapesAndNul) {
  EXPECT_EQ(percentDecode("a%20b%2Fc"), "a b/c");
  // Three escapes become the three UTF-8 bytes of one character; decoding works on bytes.
  EXPECT_EQ(percentDecode("%e2%80%a6"), "\u2026");
  // The first two end too early and the third has two characters that are not hex digits, which
  // are separate refusals in the decoder.
  EXPECT_FALSE(percentDecode("%"));
  EXPECT_FALSE(percentDecode("abc%4"));
  EXPECT_FALSE(percentDecode("%zz"));
  EXPECT_FALSE(percentDecode("a%00b"));
}

TEST(UrlPath, OnlyPathsThatStayInsideTheirRootAreSafe) {
  struct Case {
    const char* path;
    const char* expected;  // nullptr: refused
  };
  // The paths are already decoded, as the function expects; the leading slash is optional.
  const Case cases[] = {
      {"/index.html", "index.html"},
      {"rooms/reading-room/plate.png", "rooms/reading-room/plate.png"},
      {"/", nullptr},
      {"", nullptr},
      {"/../secret", nullptr},
      {"/rooms/../../secret", nullptr},
      {"/rooms/./plate.png", nullptr},
      {"/rooms//plate.png", nullptr},
      {"/rooms/", nullptr},
      {"/rooms\\..\\secret", nullptr},
      {"/a\nb", nullptr},
      {"/..hidden/ok..", "..hidden/ok.."},  // dots inside a name are just a name
  };
  for (const auto& c : cases) {
    // Names the failing path, since all cases share the same two expectations.
    SCOPED_TRACE(c.path);
    auto safe = safeRelativePath(c.path);
    if (c.expected)
      EXPECT_EQ(safe, c.expected);
    else
      EXPECT_FALSE(safe);
  }
}

}  // namespace
}  // namespace lanternby::host
