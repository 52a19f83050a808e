#include "base64url.h"

#include <gtest/gtest.h>

namespace lanternby::auth {
namespace {

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Base64Url, EncodesWithTheUrlSafeAlphabetAndNoPadding) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"", ""},        {"f", "Zg"},        {"fo", "Zm8"},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"},  // "+/8=" in standard base64
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeBase64Url(bytesOf(c.bytes)), c.text);
    EXPECT_EQ(encodeBase64UrlSecret(bytesOf(c.bytes)).text(), c.text);
    auto decoded = decodeBase64Url(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(decoded->text(), c.bytes);
  }
}

TEST(Base64Url, KeyAndSignatureLengths) {
  unsigned char key[32] = {}, signature[64] = {};
  EXPECT_EQ(encodeBase64Url(key).size(), 43u);
  EXPECT_EQ(encodeBase64Url(signature).size(), 86u);
}

TEST(Base64Url, DecodingRefusesAnythingButStrictText) {
  const char* refused[] = {
      "Zg==",    // padding
      "Zm8=",    // padding
      "+/8",     // standard alphabet
      "Zm9v\n",  // trailing newline
      " Zm9v",   // leading space
      "Zm 9v",   // inner space
      "Z",       // no whole byte
      "Zh",      // non-zero bits after the last byte ("Zg" is the only form of "f")
      "Zm9vY",   // impossible length
  };
  for (const char* text : refused) EXPECT_FALSE(decodeBase64Url(text)) << text;
}

}  // namespace
}  // namespace lanternby::auth
