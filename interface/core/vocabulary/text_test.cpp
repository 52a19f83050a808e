/*
 * Checks UTF-16 length, URI component encoding and ASCII case-insensitive comparison on short
 * literals, with non-ASCII characters spelled out as UTF-8 bytes.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace lanternby::text {
namespace {

TEST(WebText, Utf16LengthCountsAstralCharactersTwice) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("caf\xC3\xA9"), 4u);
  // Four bytes encode one code point above U+FFFF, which UTF-16 writes as a surrogate pair, hence
  // 2.
  EXPECT_EQ(utf16Length("\xF0\x9F\x8C\xB2"), 2u);
  EXPECT_EQ(utf16Length("a\xFF"), 2u) << "a broken byte counts once";
}

TEST(WebText, EncodeUriComponentKeepsOnlyUnreserved) {
  EXPECT_EQ(encodeUriComponent("0b6c3c5e-0000-4000-8000-000000000001"), "0b6c3c5e-0000-4000-8000-000000000001");
  EXPECT_EQ(encodeUriComponent("a/b c?d&e"), "a%2Fb%20c%3Fd%26e");
  EXPECT_EQ(encodeUriComponent("!~*'()._"), "!~*'()._");
  // Each UTF-8 byte is escaped separately, so one character gives two escapes.
  EXPECT_EQ(encodeUriComponent("\xC3\xA9"), "%C3%A9");
}

TEST(WebText, AsciiCaseInsensitiveComparison) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-type"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("content-type", "content-typ"));
  EXPECT_TRUE(startsWithIgnoringAsciiCase("WSS://x", "wss:"));
  // The text is shorter than the prefix, so it cannot match.
  EXPECT_FALSE(startsWithIgnoringAsciiCase("ws", "wss:"));
}

}  // namespace
}  // namespace lanternby::text
