/*
 * Checks the text helpers of common/text.h against literal byte strings: lengths in UTF-16 units
 * and in code points, trimming, cutting, decoding of malformed UTF-8, URI escaping and ASCII case
 * folding. The tests share no state, so their order does not matter.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace lanternby::text {
namespace {

TEST(WebText, Utf16LengthCountsAstralCharactersTwice) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  // C3 A9 is one code point below U+10000, so three letters plus one unit make 4. The four bytes
  // on the next line are one code point above U+FFFF, which takes a surrogate pair: 2.
  EXPECT_EQ(utf16Length("caf\xC3\xA9"), 4u);
  EXPECT_EQ(utf16Length("\xF0\x9F\x8C\xB2"), 2u);
  EXPECT_EQ(utf16Length("a\xFF"), 2u) << "a broken byte counts once";
}

// The service counts and trims what it receives with these same functions.
TEST(WebText, CountsCodePointsTrimsAndCuts) {
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("Zo\xC3\xAB"), 3u);
  EXPECT_EQ(codePointCount("\xE6\x9D\xB1\xE4\xBA\xAC"), 2u);
  EXPECT_EQ(codePointCount("\xF0\x9F\x99\x82x"), 2u);  // one code point outside the BMP
  EXPECT_EQ(trim("\u2003 x y \n"), "x y");
  EXPECT_EQ(trim("\xEF\xBB\xBF\xC2\xA0"), "");  // byte order mark and no-break space
  EXPECT_EQ(trim("\xC2\x85x"), "\xC2\x85x") << "NEL is not white space to a script";
  EXPECT_EQ(firstCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

// Expected counts are one per good character plus one per broken byte: ED A0 80 gives 3, as the
// two bytes after the refused lead are stray themselves. "a\x80" stands apart from "b" because a
// hex escape would swallow the b as another digit.
TEST(WebText, MalformedBytesReadAsOneReplacementEach) {
  struct Case {
    std::string_view input;
    std::size_t codePoints;
  } cases[] = {
      {"a\x80"
       "b",
       3},                      // stray continuation byte
      {"\xE2\x82", 2},          // truncated sequence
      {"\xC0\x80", 2},          // overlong
      {"\xED\xA0\x80", 3},      // surrogate
      {"\xF4\x90\x80\x80", 4},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codePointCount(c.input), c.codePoints) << testing::PrintToString(std::string(c.input));
    bool sawMalformed = false;
    // The step is decoded.length, so a decoder that reported 0 for a broken byte would hang this
    // loop.
    for (std::size_t at = 0; at < c.input.size();) {
      DecodedCodePoint decoded = decodeAt(c.input, at);
      if (!decoded.wellFormed) {
        sawMalformed = true;
        EXPECT_EQ(decoded.codePoint, U'\uFFFD');
        EXPECT_EQ(decoded.length, 1u);
      }
      at += decoded.length;
    }
    EXPECT_TRUE(sawMalformed) << testing::PrintToString(std::string(c.input));
  }
  DecodedCodePoint replacement = decodeAt("\xEF\xBF\xBD", 0);  // a real U+FFFD is well formed
  EXPECT_TRUE(replacement.wellFormed);
  EXPECT_EQ(replacement.length, 3u);
}

TEST(WebText, EncodeUriComponentKeepsOnlyUnreserved) {
  EXPECT_EQ(encodeUriComponent("0b6c3c5e-0000-4000-8000-000000000001"), "0b6c3c5e-0000-4000-8000-000000000001");
  // A space becomes %20, not a plus sign.
  EXPECT_EQ(encodeUriComponent("a/b c?d&e"), "a%2Fb%20c%3Fd%26e");
  EXPECT_EQ(encodeUriComponent("!~*'()._"), "!~*'()._");
  EXPECT_EQ(encodeUriComponent("\xC3\xA9"), "%C3%A9");
}

TEST(WebText, AsciiCaseInsensitiveComparison) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-type"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("content-type", "content-typ"));
  EXPECT_TRUE(startsWithIgnoringAsciiCase("WSS://x", "wss:"));
  EXPECT_FALSE(startsWithIgnoringAsciiCase("ws", "wss:"));
}

}  // namespace
}  // namespace lanternby::text
