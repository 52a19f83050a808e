/*
 * Pins the policy text and the parsing of the service addresses that feed it. The policy tests
 * parse an address with parseServiceUrl and hand the result to the builder, so both are exercised
 * together. The origin tests walk tables in which a null expected address means refusal, first for
 * parsing alone and then for the choice between the built-in address and a configured one.
 */
#include "content_security_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

// Compares the whole string, so a changed order, separator or source fails here. The https service
// shows up under frame-src alone, since connect-src already admits https: as a whole.
TEST(ContentSecurityPolicy, HasEveryDirectiveInOrderWithWasmAllowed) {
  auto service = parseServiceUrl("https://api.lanternby.app");
  ASSERT_TRUE(service.ok());
  EXPECT_EQ(buildContentSecurityPolicy(service.value()),
            "default-src 'self'; "
            "object-src 'none'; "
            "base-uri 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' https://www.youtube.com; "
            "frame-src https://www.youtube.com https://api.lanternby.app; "
            "img-src 'self' data: blob: asset: http://asset.localhost https:; "
            "media-src 'self' asset: http://asset.localhost; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; "
            "connect-src 'self' wss: https:");
}

TEST(ContentSecurityPolicy, LoopbackServiceMayBeReachedOverHttpAndWs) {
  // The trailing slash must not survive parsing: the sources expected below end at the port.
  auto service = parseServiceUrl("http://127.0.0.1:8787/");
  ASSERT_TRUE(service.ok());
  std::string policy = buildContentSecurityPolicy(service.value());
  EXPECT_NE(policy.find("frame-src https://www.youtube.com http://127.0.0.1:8787;"), std::string::npos) << policy;
  // connect-src is the last directive and has no closing semicolon, so ends_with also proves that
  // nothing follows the two loopback sources.
  EXPECT_TRUE(policy.ends_with("connect-src 'self' wss: https: http://127.0.0.1:8787 ws://127.0.0.1:8787")) << policy;
  // Nothing else is widened.
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' https://www.youtube.com;"), std::string::npos);
}

TEST(ServiceOrigin, PlainHttpOnlyOnThisMachine) {
  struct Case {
    const char* url;
    const char* http;  // nullptr: refused
    const char* websocket;
    bool loopback;
  };
  // Accepted rows lose path, query and fragment, have their host lowered and keep an explicit port
  // 80. Refused rows include a name that merely begins with a loopback address, a loopback name
  // before "@", where it is user information and not the host, a port above 65535 and an empty
  // port.
  const Case cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787", "ws://127.0.0.1:8787", true},
      {"http://127.1.2.3:80/v1/x?y#z", "http://127.1.2.3:80", "ws://127.1.2.3:80", true},
      {"http://LOCALHOST:9000", "http://localhost:9000", "ws://localhost:9000", true},
      {"http://[::1]:8787", "http://[::1]:8787", "ws://[::1]:8787", true},
      {"https://api.lanternby.app/v1", "https://api.lanternby.app", "wss://api.lanternby.app", false},
      {"http://192.168.1.2:8787", nullptr, nullptr, false},
      {"http://127.0.0.1.example.com", nullptr, nullptr, false},
      {"http://localhost@evil.example", nullptr, nullptr, false},
      {"http://128.0.0.1", nullptr, nullptr, false},
      {"http://127.0.0.1:99999", nullptr, nullptr, false},
      {"http://127.0.0.1:", nullptr, nullptr, false},
      {"ftp://127.0.0.1", nullptr, nullptr, false},
      {"https://", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto origin = parseServiceUrl(c.url);
    if (!c.http) {
      EXPECT_FALSE(origin.ok());
      continue;
    }
    ASSERT_TRUE(origin.ok()) << origin.error().code;
    EXPECT_EQ(origin.value().http, c.http);
    EXPECT_EQ(origin.value().websocket, c.websocket);
    EXPECT_EQ(origin.value().loopback, c.loopback);
  }
}

TEST(ServiceOrigin, OneOriginPerRunAndABadSettingStopsTheStart) {
  struct Case {
    const char* configured;  // the value of LANTERNBY_SERVICE_URL; nullptr: unset
    const char* http;        // nullptr: the start fails
  };
  // Unset, empty and blank settings select the built-in address, and blanks around a real one are
  // trimmed. The last row is refused because it has no scheme.
  const Case cases[] = {
      {nullptr, "https://api.lanternby.app"},
      {"", "https://api.lanternby.app"},
      {"  ", "https://api.lanternby.app"},
      {" http://127.0.0.1:9000/ ", "http://127.0.0.1:9000"},
      // Never a quiet fall back to the built-in service: the token and the pages would part ways.
      {"http://192.168.1.2:8787", nullptr},
      {"api.lanternby.app", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured ? c.configured : "(unset)");
    auto chosen = chooseServiceOrigin("https://api.lanternby.app", c.configured);
    if (!c.http) {
      ASSERT_FALSE(chosen.ok());
      // The prefix names the setting, so the message of a failed start tells which one to correct.
      EXPECT_THAT(chosen.error().code, ::testing::StartsWith("LANTERNBY_SERVICE_URL: "));
      continue;
    }
    ASSERT_TRUE(chosen.ok()) << chosen.error().code;
    EXPECT_EQ(chosen.value().http, c.http);
  }
}

}  // namespace
}  // namespace lanternby::host
