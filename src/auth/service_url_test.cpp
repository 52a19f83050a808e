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
  for (const Case& c : cases) EXPECT_EQ(serviceOriginOf(c.url), c.origin) << c.url;
}

TEST(ServiceUrl, ComesFromTheEnvironmentOrTheBuild) {
  // The built-in origin obeys the same rule as a configured one: https, or http on loopback.
  EXPECT_EQ(serviceOriginOf(builtInServiceUrl()), builtInServiceUrl());
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {nullptr, builtInServiceUrl()},
      {"", builtInServiceUrl()},
      {"http://192.168.1.2:8787", builtInServiceUrl()},
      {" http://127.0.0.1:8787/ ", "http://127.0.0.1:8787"},
  };
  const char* saved = std::getenv(kServiceUrlVariable);
  std::string savedValue = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.value)
      setenv(kServiceUrlVariable, c.value, 1);
    else
      unsetenv(kServiceUrlVariable);
    EXPECT_EQ(serviceUrlFromEnvironment(), c.expected) << (c.value ? c.value : "(unset)");
  }
  if (saved)
    setenv(kServiceUrlVariable, savedValue.c_str(), 1);
  else
    unsetenv(kServiceUrlVariable);
}

}  // namespace
}  // namespace lanternby::auth
