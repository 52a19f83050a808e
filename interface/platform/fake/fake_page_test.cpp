/*
 * Checks the fake page from both of its sides: the setters a test calls, and the events, callbacks
 * and recorded values that come out. The address cases call the URL parser directly, while the
 * lifecycle cases listen on the FakeDom that the page was built over, since that is where its
 * events are sent.
 */
#include "fake_page.h"

#include <gtest/gtest.h>

#include "fake_url.h"

namespace lanternby {
namespace {

TEST(FakePage, LocationIsParsedLikeTheBrowserDoes) {
  // Mixed case, an explicit default port, a valueless flag and both encodings of a space are
  // packed into one address, so each expectation below pins one normalising step.
  auto location = parseLocation("HTTP://Example.COM:80/room/index.html?diag&water=off&name=a%20b+c#top");
  ASSERT_TRUE(location);
  EXPECT_EQ(location->protocol, "http:");
  EXPECT_EQ(location->hostname, "example.com");
  EXPECT_EQ(location->port, "");  // the default port is dropped
  EXPECT_EQ(location->origin, "http://example.com");
  EXPECT_EQ(location->pathname, "/room/index.html");
  EXPECT_EQ(location->search, "?diag&water=off&name=a%20b+c");
  EXPECT_EQ(location->hash, "#top");
  EXPECT_EQ(location->href, "http://example.com/room/index.html?diag&water=off&name=a%20b+c#top");
  EXPECT_TRUE(location->hasQueryParam("diag"));
  // A flag without "=" is present with an empty value, which differs from the nullopt given for an
  // absent name.
  EXPECT_EQ(location->queryParam("diag"), "");
  EXPECT_EQ(location->queryParam("name"), "a b c");
  EXPECT_EQ(location->queryParam("missing"), std::nullopt);

  auto local = parseLocation("http://127.0.0.1:8787");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->host, "127.0.0.1:8787");
  EXPECT_EQ(local->pathname, "/");
  // These fail in turn for having no colon, again no colon, an empty host, and a port that is not
  // digits.
  for (const char* bad : {"", "no scheme", "http://", "http://host:port/"}) EXPECT_FALSE(parseLocation(bad)) << bad;
}

TEST(FakePage, LifecycleChangesArriveAsEvents) {
  FakeDom dom;
  FakePage page(dom);
  std::vector<std::string> events;
  auto record = [&](DomEvent& event) { events.push_back(event.type + (event.persisted ? "+persisted" : "")); };
  Registrations owned;
  for (const char* type : {"online", "offline", "resize", "pagehide", "pageshow", "focus", "blur"})
    owned += dom.listen(kWindowTarget, type, record);
  // The handler reads the DOM's state instead of the event, so it passes only if the hidden flag
  // is updated before the event is dispatched.
  owned += dom.listen(kDocumentTarget, "visibilitychange",
                      [&](DomEvent&) { events.push_back(dom.documentHidden() ? "hidden" : "visible"); });

  page.setOnline(false);
  page.setOnline(false);  // no change, no event
  page.setOnline(true);
  page.setWindowSize({800, 600});
  page.setHidden(true);
  page.pageHide(true);
  page.pageShow(false);
  page.setWindowFocus(false);
  page.setHidden(false);
  // Nine setter calls give eight entries, because the repeated setOnline(false) adds none; the
  // order shows that events are delivered within the call.
  EXPECT_EQ(events, (std::vector<std::string>{"offline", "online", "resize", "hidden", "pagehide+persisted", "pageshow",
                                              "blur", "visible"}));
  EXPECT_EQ(page.windowSize(), (Size{800, 600}));
  EXPECT_FALSE(dom.documentHasFocus());
}

TEST(FakePage, MediaQueriesNotifyTheirWatchersOnChange) {
  FakeDom dom;
  FakePage page(dom);
  EXPECT_FALSE(page.matchesMedia("(prefers-reduced-motion: reduce)"));
  std::vector<bool> seen;
  // The extra spaces here and the capitals below must meet in one normalized query for the watcher
  // to fire.
  Registration watch =
      page.watchMedia("(prefers-reduced-motion:   reduce)", [&](bool matches) { seen.push_back(matches); });
  page.setMedia("(PREFERS-REDUCED-MOTION: reduce)", true);
  page.setMedia("(prefers-reduced-motion: reduce)", true);  // unchanged
  page.setMedia("(pointer: coarse)", true);                 // another query
  EXPECT_TRUE(page.matchesMedia("(prefers-reduced-motion: reduce)"));
  watch.reset();
  page.setMedia("(prefers-reduced-motion: reduce)", false);
  // Only the first setMedia reaches the watcher: the second changes nothing, the third concerns
  // another query, and the last comes after reset() has dropped the registration.
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  EXPECT_EQ(page.mediaWatcherCount(), 0u);
}

TEST(FakePage, VisualViewportWatchersAndRecords) {
  FakeDom dom;
  FakePage page(dom);
  int changes = 0;
  Registration watch = page.onVisualViewportChange([&] { ++changes; });
  page.setVisualViewport(VisualViewport{0, 120, 390, 500, 1});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(page.visualViewport()->offsetTop, 120);
  page.reload();
  page.openInNewTab("https://example.com/");
  page.log("diag line");
  EXPECT_EQ(page.reloadCount(), 1);
  EXPECT_EQ(page.openedUrls(), (std::vector<std::string>{"https://example.com/"}));
  EXPECT_EQ(page.logLines(), (std::vector<std::string>{"diag line"}));
  EXPECT_TRUE(page.setLocation("http://127.0.0.1:8787/?diag"));
  EXPECT_TRUE(page.location().hasQueryParam("diag"));
}

}  // namespace
}  // namespace lanternby
