/*
 * Pins down both base64 forms: round trips over growing input, fixed spellings that tell the
 * alphabets apart, and lists of texts each decoder must refuse.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace lanternby::base64 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, RoundTripsEveryLengthInBothForms) {
  Bytes bytes;
  for (int length = 0; length < 40; ++length) {
    EXPECT_EQ(decodeUrl(encodeUrl(bytes)), bytes) << length;
    EXPECT_EQ(decodeStandard(encodeStandard(bytes)), bytes) << length;
    // One more byte per pass, so lengths 0 to 39 meet every remainder modulo 3. The cast wraps at
    // 256: the first bytes are 250 and 31.
    bytes.push_back(static_cast<std::uint8_t>(length * 37 + 250));
  }
}

TEST(Base64, UrlFormUsesItsOwnAlphabetWithoutPadding) {
  Bytes bytes{0xFB, 0xFF, 0xBF};
  EXPECT_EQ(encodeUrl(bytes), "-_-_");
  EXPECT_EQ(encodeStandard(bytes), "+/+/");
  EXPECT_EQ(encodeUrl(bytesOf("a")), "YQ");
  EXPECT_EQ(encodeStandard(bytesOf("a")), "YQ==");
}

TEST(Base64, UrlDecodingRefusesEverySecondSpelling) {
  for (std::string_view text : {
           "YQ==",   // padding
           "YQ=",    // partial padding
           "+/+/",   // standard alphabet
           "YR",     // unused bits set: "YR" would also decode to "a"
           "Y",      // a lone character carries no byte
           "YQ YQ",  // white space
           "YQ\n",
       })
    EXPECT_FALSE(decodeUrl(text).has_value()) << text;
  EXPECT_EQ(decodeUrl("YQ"), bytesOf("a"));
}

TEST(Base64, StandardDecodingRequiresExactPadding) {
  // "YQ" fails on length, "=YQA" on padding in front, "YR==" on unused bits, and the line break
  // makes the last text six characters long.
  for (std::string_view text : {"YQ", "YQ=", "Y===", "YQ=A", "=YQA", "-_-_", "YR==", "YWJj\r\n"})
    EXPECT_FALSE(decodeStandard(text).has_value()) << text;
  EXPECT_EQ(decodeStandard("YQ=="), bytesOf("a"));
  EXPECT_EQ(decodeStandard("YWI="), bytesOf("ab"));
  EXPECT_EQ(decodeStandard(""), Bytes{});
}

}  // namespace
}  // namespace lanternby::base64
