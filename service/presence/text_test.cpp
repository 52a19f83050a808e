#include "service/presence/text.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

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
  EXPECT_EQ(cleanDetail(std::string(100, 'x')), std::string(72, 'x'));
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\xF0\x9F\x93\x9A";  // U+1F4DA, four bytes, one code point
  EXPECT_EQ(codePointCount(cleanDetail(emoji)), 72u);
  // The 72nd code point is a space: the cut keeps it.
  std::string text = std::string(71, 'a') + " b";
  EXPECT_EQ(cleanDetail(text), std::string(71, 'a') + " ");
}

TEST(TextMeasures, CountCodePointsAndUtf16Units) {
  EXPECT_EQ(codePointCount("h\xC3\xA9llo"), 5u);
  EXPECT_EQ(utf16Units("\xF0\x9F\x93\x9A" "a"), 3u);
  EXPECT_EQ(trimmed("\u2003 x y \n"), "x y");
  EXPECT_EQ(firstCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  // A stray continuation byte reads as one replacement character, not a crash.
  EXPECT_EQ(codePointCount("a\x80" "b"), 3u);
}

}  // namespace
}  // namespace lanternby::presence
