/*
 * Runs a table of three routes against matching and missing paths, and checks segment decoding
 * separately. The fixture's handlers answer 1, 2 and 3 as status codes, so a test can tell from
 * call() which one ran. The PUT handler also leaves its decoded capture in m_captured, which a
 * test reads after the call.
 */
#include "service/api/router.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

HttpResponse answer(int status) {
  HttpResponse response;
  response.status = status;
  return response;
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_router.add("GET", "/v1/me/blocks", [](const HttpRequest&, const RouteParams&) { return answer(1); });
    m_router.add("PUT", "/v1/me/blocks/{accountId}", [this](const HttpRequest&, const RouteParams& params) {
      m_captured = params["accountId"];
      return answer(2);
    });
    m_router.add("DELETE", "/v1/me/blocks/{accountId}",
                 [](const HttpRequest&, const RouteParams&) { return answer(3); });
  }

  // Gives 0 when no handler matched, a value none of the three handlers answers.
  int call(std::string_view method, std::string_view path) {
    auto match = m_router.match(method, path);
    return match.handler ? (*match.handler)(HttpRequest{}, match.params).status : 0;
  }

  Router m_router;
  std::string m_captured;
};

TEST_F(RouterTest, MatchesLiteralsAndDecodesCaptures) {
  EXPECT_EQ(call("GET", "/v1/me/blocks"), 1);
  // No HEAD route was added, so 1 shows that HEAD falls back to the GET handler.
  EXPECT_EQ(call("HEAD", "/v1/me/blocks"), 1);
  EXPECT_EQ(call("PUT", "/v1/me/blocks/abc%2Ddef"), 2);
  EXPECT_EQ(m_captured, "abc-def");
  EXPECT_EQ(call("DELETE", "/v1/me/blocks/x"), 3);
}

TEST_F(RouterTest, TellsAnUnknownPathFromAnotherMethod) {
  auto wrongMethod = m_router.match("POST", "/v1/me/blocks/x");
  EXPECT_FALSE(wrongMethod.handler);
  // The comparison is ordered: methods come in the order their routes were added.
  EXPECT_EQ(wrongMethod.allowedMethods, (std::vector<std::string>{"PUT", "DELETE"}));
  for (std::string_view path : {"/v1/me/blocks/", "/v1/me/blocks/a/b", "/v1/me/block", "/v1/me/blocks/%zz",
                                "/v1/me/blocks/a%00b", "v1/me/blocks"}) {
    auto none = m_router.match("PUT", path);
    EXPECT_FALSE(none.handler) << path;
    EXPECT_TRUE(none.allowedMethods.empty()) << path;
  }
}

TEST(PathSegment, DecodesPercentEscapes) {
  // Hex digits count in either case, and a decoded slash stays inside the segment.
  EXPECT_EQ(decodePathSegment("a%20b%2f"), "a b/");
  EXPECT_FALSE(decodePathSegment("%"));
  EXPECT_FALSE(decodePathSegment("%4"));
  EXPECT_FALSE(decodePathSegment("%G0"));
  EXPECT_FALSE(decodePathSegment("a%00"));
}

}  // namespace
}  // namespace lanternby
