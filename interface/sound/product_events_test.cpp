/*
 * Tests the vocabulary check as a table of records, and the delivery through a real ApiClient on a
 * fake platform. The delivery tests step the fake loop by hand, so that the moments before
 * sending, while waiting and after the end can be told apart, with pending() showing which
 * deliveries are still open.
 */
#include "product_events.h"

#include <gtest/gtest.h>

#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::sound {
namespace {

TEST(ProductEvents, OnlyTheVocabularyIsSentAndRecordsAreRebuilt) {
  struct Case {
    const char* record;
    const char* sent;  // null: dropped
  };
  // "screen opened" takes no properties, so an empty object is enough to drop it. The shelf must
  // be a known one, is required for "catalogue" and is refused for "link".
  const std::vector<Case> cases = {
      {R"({"event":"screen opened"})", R"({"event":"screen opened"})"},
      {R"({"event":"screen opened","properties":{}})", nullptr},
      {R"({"event":"screen video selected","properties":{"source":"catalogue","shelf":"lofi"}})",
       R"({"event":"screen video selected","properties":{"shelf":"lofi","source":"catalogue"}})"},
      {R"({"event":"screen video selected","properties":{"source":"catalogue","shelf":"jazz"}})", nullptr},
      {R"({"event":"screen video selected","properties":{"source":"catalogue"}})", nullptr},
      {R"({"event":"screen playback started","properties":{"source":"link"}})",
       R"({"event":"screen playback started","properties":{"source":"link"}})"},
      {R"({"event":"screen playback started","properties":{"source":"link","shelf":"lofi"}})", nullptr},
      {R"({"event":"screen playback started"})", nullptr},
      {R"({"event":"room music muted","extra":1})", nullptr},
      {R"({"event":"room music loud"})", nullptr},
      {R"({"event":"room sounds unmuted"})", R"({"event":"room sounds unmuted"})"},
      {R"(["screen opened"])", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<Json> sent = validateProductEvent(parseJson(c.record).value());
    if (!c.sent) {
      EXPECT_FALSE(sent) << c.record;
      continue;
    }
    ASSERT_TRUE(sent) << c.record;
    // Compared as parsed JSON, not as text.
    EXPECT_EQ(*sent, parseJson(c.sent).value()) << c.record;
  }
}

// Each object refers to those declared before it, so the reverse order of destruction takes events
// first, then api, manager and the fake platform.
class ProductEventsDelivery : public ::testing::Test {
 protected:
  ProductEventsDelivery() {
    auto scripted = std::make_unique<lanternby::testing::ScriptedSessionProvider>(fake.loop, fake.loop);
    ServiceSettings settings;
    settings.builtInApiOrigin = "https://built-in.test";
    manager = std::make_unique<AuthSessionManager>(fake.platform(), settings, std::move(scripted));
    api = std::make_unique<ApiClient>(fake.platform(), *manager);
    events = std::make_unique<ProductEvents>(fake.platform(), *api);
  }
  std::vector<HttpRequest> posts() {
    std::vector<HttpRequest> list;
    // Only product action posts are counted, so other traffic from the client cannot upset the
    // numbers.
    for (const HttpRequest& request : fake.http.requests())
      if (request.method == "POST" && request.url.ends_with("/v1/product-actions")) list.push_back(request);
    return list;
  }
  FakePlatform fake;
  std::unique_ptr<AuthSessionManager> manager;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<ProductEvents> events;
};

TEST_F(ProductEventsDelivery, EachEventIsOneRequestAfterTheCurrentTask) {
  fake.http.setHandler([](const HttpRequest& request) -> std::optional<Result<HttpResponse>> {
    if (request.url.ends_with("/v1/product-actions")) return HttpResponse{204, "", ""};
    return std::nullopt;
  });
  events->capture(ProductEvent{"screen video selected", VideoOrigin{"recent", ""}});
  // Dropped inside capture(), so the single post counted below belongs to the first event.
  events->capture(Json{{"event", "not ours"}});
  EXPECT_TRUE(posts().empty());  // not yet: in the background
  fake.loop.runTasks();
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(parseJson(*posts()[0].body).value(),
            (Json{{"event", "screen video selected"}, {"properties", {{"source", "recent"}}}}));
  // This round lets the response reach its handler, which removes the delivery.
  fake.loop.runTasks();
  EXPECT_EQ(events->pending(), 0u);
}

TEST_F(ProductEventsDelivery, ASlowDeliveryIsAbandonedAfterTenSecondsAndDestroyAbortsTheRest) {
  fake.http.setHandler([](const HttpRequest&) -> std::optional<Result<HttpResponse>> { return std::nullopt; });
  // A held request gets no answer of its own, so only the time limit or destruction can end it.
  fake.http.hold("POST", "https://built-in.test/v1/product-actions");
  events->capture(ProductEvent{"screen opened", std::nullopt});
  fake.loop.runTasks();
  EXPECT_EQ(events->pending(), 1u);
  // The limit timer only aborts; the entry disappears when the aborted request reports back.
  fake.loop.advance(10000);
  EXPECT_EQ(events->pending(), 0u);
  events->capture(ProductEvent{"screen stopped", std::nullopt});
  fake.loop.runTasks();
  // The first request was aborted at its limit, so the one still open is the second.
  ASSERT_EQ(fake.http.pending().size(), 1u);
  events.reset();
  fake.loop.runTasks();
  EXPECT_TRUE(fake.http.pending().empty());  // aborted
}

}  // namespace
}  // namespace lanternby::sound
