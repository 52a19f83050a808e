/*
 * Checks how API, avatar and presence addresses are derived from settings, page and host. The
 * first tests pass hand-made settings straight to the address functions. The last one goes through
 * ServiceSettings::forWindow with a fake host and compares the outcome with what the build's
 * settings give. Most cases sit in tables, where a new row is enough to cover another combination.
 */
#include "service_address.h"

#include <gtest/gtest.h>

#include "interface/core/presence/presence_endpoint.h"
#include "interface/platform/fake/fake_platform.h"
#include "interface/platform/fake/fake_url.h"

namespace lanternby {
namespace {

// Dereferences the parse result unchecked, so the address must be one that parseLocation accepts.
PageLocation page(const char* url) { return *parseLocation(url); }

// The built-in addresses use a host name that no setting or page in these tests uses, so seeing it
// in a result proves the last fallback was reached.
ServiceSettings settings(std::string apiUrl, std::string presenceUrl) {
  ServiceSettings settings;
  settings.apiUrl = std::move(apiUrl);
  settings.presenceUrl = std::move(presenceUrl);
  settings.builtInApiOrigin = "https://built-in.test";
  settings.builtInPresenceUrl = "wss://built-in.test/presence";
  return settings;
}

TEST(ApiBase, ResolvesInOrder) {
  struct Case {
    const char* apiUrl;
    const char* presenceUrl;
    const char* page;
    const char* expected;
  };
  // The rows walk down the order of sources. In the first, apiUrl wins although the other two are
  // present; the middle ones leave it empty so that presenceUrl decides; the last two leave both
  // empty, and only the http page can offer its own origin.
  const Case cases[] = {
      {"  https://api.test/ ", "wss://other.test/presence", "https://web.test/", "https://api.test"},
      {"https://api.test//", "", "https://web.test/", "https://api.test/"},
      {"", " wss://live.test/presence ", "https://web.test/", "https://live.test"},
      {"", "ws://127.0.0.1:8787/presence/", "lanternby://localhost/", "http://127.0.0.1:8787"},
      {"", "wss://live.test/socket", "https://web.test/", "https://live.test/socket"},
      {"", "", "http://127.0.0.1:8787/index.html?diag", "http://127.0.0.1:8787"},
      {"", "", "lanternby://localhost/index.html", "https://built-in.test"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(apiBase(settings(c.apiUrl, c.presenceUrl), page(c.page)), c.expected)
        << c.apiUrl << c.presenceUrl << c.page;
}

// The base's "/prefix" is dropped because an avatar path starts at the root.
// "/onboarding/people/1.jpg" also starts at the root but lacks the avatar prefix, so it stays
// relative.
TEST(AvatarAddress, OnlyServiceAvatarPathsBecomeAbsolute) {
  EXPECT_EQ(avatarAddress("/v1/avatars/a.jpg", "https://api.test"), "https://api.test/v1/avatars/a.jpg");
  EXPECT_EQ(avatarAddress("/v1/avatars/a.jpg", "https://api.test/prefix"), "https://api.test/v1/avatars/a.jpg");
  EXPECT_EQ(avatarAddress("https://cdn.test/a.jpg", "https://api.test"), "https://cdn.test/a.jpg");
  EXPECT_EQ(avatarAddress("data:image/png;base64,AAAA", "https://api.test"), "data:image/png;base64,AAAA");
  EXPECT_EQ(avatarAddress("/onboarding/people/1.jpg", "https://api.test"), "/onboarding/people/1.jpg");
  EXPECT_EQ(avatarAddress("", "https://api.test"), "");
}

TEST(PresenceAddress, SettingThenPageThenBuiltIn) {
  EXPECT_EQ(presence::presenceAddress(settings("", "  wss://live.test/presence "), page("https://web.test/")),
            "wss://live.test/presence");
  // apiUrl has no say in the presence address: the page's host and port are used, https turns into
  // wss, and the page's path and query are left out.
  EXPECT_EQ(presence::presenceAddress(settings("https://api.test", ""), page("https://web.test:8443/x?y")),
            "wss://web.test:8443/presence");
  EXPECT_EQ(presence::presenceAddress(settings("", ""), page("http://127.0.0.1:8787/")),
            "ws://127.0.0.1:8787/presence");
  EXPECT_EQ(presence::presenceAddress(settings("", ""), page("lanternby://localhost/index.html")),
            "wss://built-in.test/presence");
}

TEST(ServiceSettings, InsideTheHostTheServiceOfThisRunWinsOverTheBuilds) {
  struct Case {
    bool inHost;
    const char* settings;  // the bridge's settings
    const char* api;       // the API base and presence address a host page then uses
    const char* presence;
  };
  // A null expectation means that the build's address must remain. The second row gives no
  // presenceUrl, so its presence address has to be derived from serviceOrigin.
  const Case cases[] = {
      {true, R"({"serviceOrigin":"http://127.0.0.1:9000","presenceUrl":"ws://127.0.0.1:9000/presence"})",
       "http://127.0.0.1:9000", "ws://127.0.0.1:9000/presence"},
      {true, R"({"serviceOrigin":"https://api.test"})", "https://api.test", "wss://api.test/presence"},
      // A broken record is not believed at all: the build's settings stay.
      {true, R"x({"serviceOrigin":"javascript:alert(1)"})x", nullptr, nullptr},
      {true, R"({"serviceOrigin":"https://api.test","presenceUrl":7})", nullptr, nullptr},
      {true, "{}", nullptr, nullptr},
      {false, R"({"serviceOrigin":"https://api.test"})", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    FakePlatform fake;
    fake.host.setInHost(c.inHost);
    // The settings must be in place before forWindow below, which reads them once and copies what
    // it finds.
    fake.host.setSettingsJson(c.settings);
    // The fallback is computed rather than written out, so the test holds whatever addresses the
    // build was configured with.
    ServiceSettings built = ServiceSettings::fromBuild();
    ServiceSettings window = ServiceSettings::forWindow(fake.platform());
    // This page is not a web page, so its own origin cannot stand in for the settings under test.
    PageLocation hostPage = page("lanternby://app/index.html");
    EXPECT_EQ(apiBase(window, hostPage), c.api ? std::string(c.api) : apiBase(built, hostPage));
    EXPECT_EQ(presence::presenceAddress(window, hostPage),
              c.presence ? std::string(c.presence) : presence::presenceAddress(built, hostPage));
  }
}

}  // namespace
}  // namespace lanternby
