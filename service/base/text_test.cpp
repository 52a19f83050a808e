/*
 * Checks the UTF-8 validator, the white space collapsing and the control character search,
 * including input with broken encoding.
 */
#include "service/base/text.h"

#include <gtest/gtest.h>

namespace lanternby::service_text {
namespace {

TEST(Text, RefusesMalformedUtf8) {
  // The samples include an overlong form, a surrogate, a value above U+10FFFF, a cut-off sequence
  // and a lone continuation byte.
  for (std::string_view bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "a\xFF"})
    EXPECT_FALSE(isValidUtf8(bad)) << testing::PrintToString(std::string(bad));
  EXPECT_TRUE(isValidUtf8("Zoë 東京 🙂"));
}

TEST(Text, CollapsesWhiteSpaceTheWayTheClientDoes) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"  Ada   Lovelace  ", "Ada Lovelace"},
      {"Ada\t\n Lovelace", "Ada Lovelace"},
      {"\xC2\xA0"
       "Ada\xE3\x80\x80Lovelace\xE2\x80\x83",
       "Ada Lovelace"},  // no-break, ideographic, em spaces
      {"   ", ""},
      {"Zoë", "Zoë"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapseWhitespace(c.in), c.out) << c.in;
}

TEST(Text, FindsControlCharacters) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of each literal. Without it "a\0b" would end at the zero byte,
  // leaving a plain "a" with nothing to find.
  for (std::string_view bad : {"a\0b"sv, "a\x1b[31m"sv, "a\x7f"sv, "a\xC2\x85"sv /* NEL */, "\xC0\x80"sv})
    EXPECT_TRUE(hasControlCharacters(bad)) << testing::PrintToString(std::string(bad));
  EXPECT_FALSE(hasControlCharacters("Ada Lovelace, Zoë 🙂"));
}

}  // namespace
}  // namespace lanternby::service_text
