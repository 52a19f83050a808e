/*
 * Checks which addresses yield an origin and in what normalized form, and that the address built
 * into the application passes the same check unchanged.
 */
#include "service_url.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace lanternby::auth {
namespace {

TEST(ServiceUrl, OnlyHttpsOrALoopbackAddressIsAnOrigin) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  } cases[] = {
      {"https://api.example.org", "https://api.example.org"},
      {" https://api.example.org/ ", "https://api.example.org"},
      {"HTTPS://API.Example.org:8443/v1?x#y", "https://api.example.org:8443"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"http://localhost:8787/presence", "http://localhost:8787"},
      {"http://[::1]:8787", "http://[::1]:8787"},
      {"http://api.example.org", std::nullopt},  // a token would cross the network in the clear
      {"http://127.example.org", std::nullopt},
      {"http://192.168.1.2:8787", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
      {"127.0.0.1:8787", std::nullopt},
      {"https://", std::nullopt},
      {"https://user@api.example.org", std::nullopt},
      {"https://api.example.org:80x", std::nullopt},
      {"https://api.example.org:", std::nullopt},
      {"", std::nullopt},
  };
  // EXPECT keeps the loop going after a mismatch, and the streamed address tells which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(serviceOriginOf(c.url), c.origin) << c.url;
}

TEST(ServiceUrl, TheBuiltInOriginObeysTheSameRule) {
  // https, or http on loopback, like a configured one.
  EXPECT_EQ(serviceOriginOf(builtInServiceUrl()), builtInServiceUrl());
}

}  // namespace
}  // namespace lanternby::auth
