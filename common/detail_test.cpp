#include "common/detail.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace lanternby {
namespace {

TEST(ContainsLink, FindsWhatCleaningWouldRemove) {
  for (std::string_view text : {"https://a.example", "see WWW.example.com", "(http://x.y)", "a\nhttps://b.c"})
    EXPECT_TRUE(containsLink(text)) << text;
  for (std::string_view text : {"", "no links here", "xhttps://glued.example", "awww.b", "https:/half"})
    EXPECT_FALSE(containsLink(text)) << text;
}

TEST(CleanDetail, RemovesLinksCollapsesSpaceAndCutsAt72CodePoints) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"my https://example.com/a?b=c thesis", "my thesis"},
      {"my http://x.y thesis", "my thesis"},
      {"see WWW.Example.com now", "see now"},
      {"HTTPS://shout.example/x done", "done"},
      {"(https://in.parens) ok", "( ok"},                          // a bracket is a word boundary
      {"xhttps://glued.example ok", "xhttps://glued.example ok"},  // no boundary, not a link
      {"awww.b stays", "awww.b stays"},
      {"caféwww.example.com", "café"},  // é is not an ASCII word character
      {"  lots \t of\n\n space  ", "lots of space"},
      {"no\u00a0break\u3000ideographic", "no break ideographic"},
      {"https://only.example", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanDetail(c.input), c.expected) << c.input;

  EXPECT_EQ(cleanDetail(std::string(100, 'a')), std::string(72, 'a'));

  // Each emoji counts once, even outside the basic plane.
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\U0001F4DA";
  std::string expected;
  for (int i = 0; i < 72; ++i) expected += "\U0001F4DA";
  EXPECT_EQ(cleanDetail(emoji), expected);

  // The cut is not trimmed again: a space at position 72 stays.
  std::string spaced = std::string(71, 'b') + " tail";
  EXPECT_EQ(cleanDetail(spaced), std::string(71, 'b') + " ");
}

TEST(CleanDetail, BrokenUtf8IsCountedNotFatal) {
  std::string broken = "ok \xff\xfe end";
  std::string cleaned = cleanDetail(broken);
  EXPECT_EQ(cleaned, "ok \uFFFD\uFFFD end");
}

// The service cleans what it receives with this same function; these cases came with it.
TEST(CleanDetail, FollowsTheClientRules) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"the report", "the report"},
      {"read http://example.com/x?y now", "read now"},
      {"see HTTPS://Example.com", "see"},
      {"www.site.org first", "first"},
      {"a\twww.x.y\nb", "a b"},
      // A link only starts at a word boundary: "xhttp://" is not one.
      {"xhttp://a.b c", "xhttp://a.b c"},
      {"(https://a.b) c", "( c"},
      {"  many   spaces\t\there  ", "many spaces here"},
      {"\u00a0no-break\u3000spaces\u2029", "no-break spaces"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(cleanDetail(c.input), c.expected) << c.input;
}

TEST(CleanDetail, KeepsSeventyTwoCodePointsWithoutTrimmingAgain) {
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\xF0\x9F\x93\x9A";  // U+1F4DA, four bytes, one code point
  EXPECT_EQ(text::codePointCount(cleanDetail(emoji)), 72u);
  // The 72nd code point is a space: the cut keeps it.
  std::string text = std::string(71, 'a') + " b";
  EXPECT_EQ(cleanDetail(text), std::string(71, 'a') + " ");
}

}  // namespace
}  // namespace lanternby
