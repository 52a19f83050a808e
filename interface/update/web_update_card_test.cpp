// The browser build's update card, over the fake HTTP and page.
#include "web_update_card.h"

#include <gtest/gtest.h>

#include "card_reader_for_testing.h"
#include "dismissals.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::update {
namespace {

constexpr char kRunning[] = "build-41";

// Each test starts outside a room, with a card running build-41 and a server that answers 404.
class WebCardTest : public ::testing::Test {
 protected:
  WebCardTest() {
    fake.loop.setWallClock(1'800'000'000'000);
    fake.page.setLocation("https://room.example/app/index.html?room=reading-room");
    // Reads deployed at request time, so a test can change the answer between two checks.
    fake.http.setHandler([this](const HttpRequest& request) -> std::optional<Result<HttpResponse>> {
      requests.push_back(request);
      return deployed;
    });
    make(kRunning);
  }
  void make(std::string running) {
    // Ends the old card first; plain assignment would build the new one while the old still lived
    // in the same body.
    card.reset();
    card = std::make_unique<WebUpdateCard>(fake.platform(), fake.dom.body(), pageWebUpdater(fake.platform()),
                                           std::move(running));
    // The card itself starts as if in a room, so this sets the starting point for the reload
    // tests.
    card->setRoomActive(false);
  }
  void deploy(std::string body, int status = 200) { deployed = HttpResponse{status, std::move(body), "application/json"}; }
  // The first automatic check, answered.
  void firstCheck() {
    fake.loop.advance(12'000);
    fake.loop.runTasks();
  }
  NodeId find(std::string_view selector) { return reader.find(selector); }
  bool shown() { return reader.shown(); }
  std::string text(std::string_view selector) { return reader.text(selector); }
  std::vector<std::string> buttons() { return reader.buttons(); }
  void press(std::string_view label) { reader.press(label); }

  // Declared before the card so that it is destroyed after it: the card holds a reference to the
  // platform.
  FakePlatform fake;
  CardReader reader{fake};
  std::optional<Result<HttpResponse>> deployed = Result<HttpResponse>(HttpResponse{404, "", ""});
  std::vector<HttpRequest> requests;
  std::unique_ptr<WebUpdateCard> card;
};

TEST_F(WebCardTest, AsksForTheBuildRecordBesideThePageWithoutCaching) {
  deploy(R"({"buildId":"build-41"})");
  firstCheck();
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& asked = requests[0];
  EXPECT_EQ(asked.method, "GET");
  // The wall clock of 1'800'000'000'000 plus the 12'000 advanced by firstCheck() gives the check
  // parameter; index.html and the query are dropped from the page's address.
  EXPECT_EQ(asked.url, "https://room.example/app/web-version.json?check=1800000012000");
  EXPECT_TRUE(asked.noStore);
  EXPECT_TRUE(asked.sameOriginCredentials);
  EXPECT_EQ(asked.headers, (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"}}));
  EXPECT_FALSE(shown()) << "the same build: nothing to say";
  EXPECT_EQ(fake.page.reloadCount(), 0);
}

TEST_F(WebCardTest, WithoutABuildIdItNeverAsks) {
  make("");
  fake.loop.advance(3'600'000);
  fake.dom.dispatch(kWindowTarget, DomEvent{.type = "focus"});
  fake.loop.runTasks();
  EXPECT_TRUE(requests.empty());
  card->requireUpdate(std::nullopt);
  EXPECT_TRUE(shown()) << "a required update still shows";
}

TEST_F(WebCardTest, ANewBuildOutsideARoomReloadsOnceAfterTellingThePage) {
  int reloadEvents = 0;
  auto listening = fake.dom.listen(kWindowTarget, "lanternby-web-update-reload", [&](DomEvent&) { ++reloadEvents; });
  deploy(R"({"buildId":"  build-42  ","version":"0.1.11"})");
  firstCheck();
  EXPECT_FALSE(shown());
  EXPECT_EQ(reloadEvents, 1);
  EXPECT_EQ(fake.page.reloadCount(), 1);
  fake.loop.advance(900'000);
  fake.loop.runTasks();
  EXPECT_EQ(fake.page.reloadCount(), 1) << "once";

  // The reload brought the old build back (a stale cache): the next page does not reload again.
  make(kRunning);
  fake.loop.advance(12'000);
  fake.loop.runTasks();
  EXPECT_EQ(fake.page.reloadCount(), 1) << "no reload loop";
  card->setRoomActive(true);
  EXPECT_TRUE(shown()) << "in a room it is still offered";
  // The first reload was noted 12 seconds in, so by now 900 + 12 + 3'600 seconds have passed, more
  // than the hour. This card has not reloaded itself, so m_reloading does not hold it back.
  fake.loop.advance(3'600'000);
  card->setRoomActive(false);
  EXPECT_EQ(fake.page.reloadCount(), 2) << "an hour later it may try once more";
}

TEST_F(WebCardTest, InARoomItOffersARefreshAndLaterSilencesThatBuildForAnHour) {
  card->setRoomActive(true);
  deploy(R"({"buildId":"build-42"})");
  firstCheck();
  ASSERT_TRUE(shown());
  EXPECT_TRUE(fake.dom.hasClass(find(".update-card"), "update-card--web"));
  EXPECT_EQ(text(".update-card__title"), "An update is ready");
  EXPECT_EQ(text(".update-card__copy"), "Refresh when you’re ready. You’ll return to your place automatically.");
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "Refresh now"}));
  press("Later");
  EXPECT_FALSE(shown());
  EXPECT_TRUE(dismissedRecently(fake.storage, webDismissalKey("build-42"), fake.loop.nowMs()));

  fake.loop.advance(900'000);
  fake.loop.runTasks();
  EXPECT_FALSE(shown()) << "dismissed within the hour";
  // Only 30 minutes after Later when this is checked, but the dismissal is stored under build-42's
  // own key and does not cover build-43.
  deploy(R"({"buildId":"build-43"})");
  fake.loop.advance(900'000);
  fake.loop.runTasks();
  EXPECT_TRUE(shown()) << "a newer build shows at once";
  press("Refresh now");
  EXPECT_EQ(fake.page.reloadCount(), 1);
}

TEST_F(WebCardTest, BrokenRecordsAndFailedChecksChangeNothing) {
  card->setRoomActive(true);
  // In turn: no JSON, no id, an id that is blank once trimmed, and an id that is not text.
  for (const char* body : {"not json", R"({"version":"1"})", R"({"buildId":"   "})", R"({"buildId":7})"}) {
    deploy(body);
    // The first check comes after 12 seconds, each later one 15 minutes on, so every body is
    // answered once.
    fake.loop.advance(requests.empty() ? 12'000 : 900'000);
    fake.loop.runTasks();
    EXPECT_FALSE(shown()) << body;
  }
  deploy(R"({"buildId":")" + std::string(161, 'x') + R"("})");
  fake.loop.advance(900'000);
  fake.loop.runTasks();
  EXPECT_FALSE(shown()) << "a build id longer than 160 characters";
  // The body is a valid record, so only the 503 status can be what rejects it.
  deploy(R"({"buildId":"build-42"})", 503);
  fake.loop.advance(900'000);
  fake.loop.runTasks();
  EXPECT_FALSE(shown());
  // Four bodies, the overlong id and the 503 make six requests, so a bad answer does not end the
  // checks.
  EXPECT_EQ(requests.size(), 6u);
}

TEST_F(WebCardTest, ARequiredVersionShowsAtOnceEvenOverAnOpenPanel) {
  card->setRoomActive(true);
  card->setNotificationDeferred(true);
  // No check has answered yet; the requirement alone brings up the card, past the deferral set
  // above.
  card->requireUpdate(std::string("0.2.0"));
  ASSERT_TRUE(shown());
  EXPECT_EQ(text(".update-card__copy"),
            "Refresh to use Lanternby 0.2.0 or newer. You’ll return to your place automatically.");
  EXPECT_EQ(buttons(), std::vector<std::string>{"Refresh now"});
}

TEST_F(WebCardTest, AnOpenPanelHoldsTheOfferBack) {
  card->setRoomActive(true);
  card->setNotificationDeferred(true);
  deploy(R"({"buildId":"build-42"})");
  firstCheck();
  EXPECT_FALSE(shown());
  // The id found while the panel was open was kept, so lifting the deferral shows the card without
  // another check.
  card->setNotificationDeferred(false);
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace lanternby::update
