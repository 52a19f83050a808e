// The start sequence: the terminal screens for a failed session and for accounts that cannot come
// in, the identity it stores, and the controller it starts.
#include "application.h"

#include "interface/core/service/service_boundary.h"
#include "interface/core/vocabulary/remembered_choices.h"
#include "interface/lobby/window_fixture_for_testing.h"

namespace lanternby::testing {
namespace {

// A test prepares the account or the session manager before it calls start(), because start()
// moves auth into the Application. A second run in the same test therefore needs app.reset() and a
// new manager.
class ApplicationTest : public WindowFixture {
 protected:
  // The address is local but has no preview parameters, so the normal sign-in path runs. The
  // session's answer arrives as a task, so nothing is on screen until runTasks() has run. A failed
  // ASSERT_TRUE leaves this helper but not the test that called it.
  void start(AppScreens screens = {}) {
    fake.page.setLocation("http://127.0.0.1:8787/");
    app = std::make_unique<Application>(fake.platform(), std::move(screens), std::move(auth));
    ASSERT_TRUE(app->start().ok());
    fake.loop.runTasks();
  }
  std::unique_ptr<Application> app;
};

TEST_F(ApplicationTest, WithoutAStageTheStartStops) {
  // The stage goes before start() looks for it. Construction still succeeds; the missing node is
  // reported as the Result of start().
  fake.dom.removeNode(stage);
  Application application(fake.platform(), {}, std::move(auth));
  Result<void> started = application.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, "stage markup missing");
}

TEST_F(ApplicationTest, InsideTheHostTheWindowTalksToTheServiceTheHostChose) {
  fake.host.setInHost(true);
  fake.host.setSettingsJson(
      R"({"serviceOrigin":"http://127.0.0.1:9911","presenceUrl":"ws://127.0.0.1:9911/presence"})");
  // Passing no session manager makes the Application build its own from the host's settings. The
  // host must be set up first, since the settings are already in place after construction, without
  // a call to start().
  Application application(fake.platform(), {}, nullptr);
  EXPECT_EQ(application.authForTesting().settings().apiUrl, "http://127.0.0.1:9911");
  EXPECT_EQ(application.authForTesting().settings().presenceUrl, "ws://127.0.0.1:9911/presence");
}

// The first error code has a message of its own, because trying again in the same browser would
// not help; the other two share the connection message. All three offer the action that reloads
// the page.
TEST_F(ApplicationTest, AFailedSessionEndsOnATerminalScreenWithTryAgain) {
  struct Case {
    const char* error;
    const char* title;
    const char* text;
  } cases[] = {
      {"browser-identity-unavailable", "This browser can’t hold your place yet",
       "Try the current version of Safari, Chrome, Edge, or Firefox."},
      {"authentication-session-failed", "Can’t reach Lanternby", "Check your connection, then try again."},
      {"browser-identity-read-failed", "Can’t reach Lanternby", "Check your connection, then try again."},
  };
  for (const Case& c : cases) {
    // The assignment in start() would build the new Application before destroying the old one.
    // Resetting first keeps two of them from sharing the stage.
    app.reset();
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    scripted->queueFailure(c.error);
    auth = std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(scripted));
    start();
    EXPECT_EQ(text(".account-terminal__title"), c.title) << c.error;
    EXPECT_EQ(text(".account-terminal__text"), c.text) << c.error;
    // The same fake page serves all the passes and its count carries over, so the check is for one
    // more reload than before the click.
    int reloads = fake.page.reloadCount();
    fake.user.click(query(".account-terminal__action"));
    EXPECT_EQ(fake.page.reloadCount(), reloads + 1) << "Try again reloads";
  }
}

TEST_F(ApplicationTest, SuspendedAndDeletedAccountsEndOnTheirScreens) {
  // The account is set on the provider before start(), so the session itself succeeds and it is
  // the account's status that picks the terminal screen.
  provider->account = Json{{"id", kMe}, {"status", "permanently_banned"}};
  start();
  EXPECT_EQ(text(".account-terminal__title"), "Access suspended");
  EXPECT_EQ(text(".account-terminal__text"), "This browser identity has been permanently suspended.");
  std::vector<NodeId> buttons = queryAll(".account-terminal__action");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(fake.dom.visibleText(buttons[0]), "Check again");
  EXPECT_EQ(fake.dom.getAttribute(buttons[1], "aria-label"),
            "Open support on Discord (" + std::string(service::communityUrl()) + ")");
  fake.user.click(buttons[1]);
  EXPECT_EQ(fake.page.openedUrls().back(), service::communityUrl());
  // Forgetting the session and reloading take a task to finish, so the loop runs before the counts
  // are read.
  fake.user.click(buttons[0]);
  fake.loop.runTasks();
  EXPECT_EQ(provider->forgets, 1) << "the session is forgotten before the reload";
  EXPECT_EQ(fake.page.reloadCount(), 1);

  app.reset();
  // The first manager was moved into the app that has just been reset, so the second account needs
  // a new provider and manager.
  auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
  scripted->account = Json{{"id", kMe}, {"status", "deleted"}};
  auth = std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(scripted));
  start();
  EXPECT_EQ(text(".account-terminal__title"), "Account deleted");
  EXPECT_EQ(text(".account-terminal__text"), "This browser’s Lanternby identity has been deleted.");
  // A deleted account has nothing to retry and nobody to ask, so its screen has no action at all.
  EXPECT_FALSE(query(".account-terminal__action"));
}

// Calls suspensionText directly, without a window. With no end time the text falls back to "the
// stated time"; with one, the time is formatted for the local reader.
TEST_F(ApplicationTest, SuspensionTextUntilATimeOrTheStatedTime) {
  Account account;
  account.status = "temporarily_banned";
  EXPECT_EQ(suspensionText(fake.platform(), account), "This browser identity is suspended until the stated time.");
  account.banUntil = "2026-03-05T09:30:00Z";
  // A reference of blanks counts as none: the expected sentence ends right after the date.
  account.banReference = "  ";
  // 1772703000000 is 2026-03-05T09:30:00Z in milliseconds since 1970. Formatting it through the
  // same fake keeps the check independent of the exact date format.
  EXPECT_EQ(suspensionText(fake.platform(), account),
            "This browser identity is suspended until " +
                fake.intl.formatDate(1772703000000.0, DateStyle::LocalDateTime) + ".");
}

TEST_F(ApplicationTest, AnActiveAccountIsStoredAndTheAppStarts) {
  provider->account =
      Json{{"id", kMe}, {"status", "active"}, {"displayName", "Juniper"}, {"city", "Lyon"}, {"country", "FR"}};
  start();
  // Reads back from storage what the start wrote. The account's displayName, city and country
  // become name, place and origin, and onboarded is true although the account has no such field.
  LocalIdentity stored = loadIdentity(fake.storage, fake.random);
  EXPECT_EQ(stored.id, kMe);
  EXPECT_EQ(stored.name, "Juniper");
  EXPECT_EQ(stored.place, "Lyon");
  EXPECT_EQ(stored.origin, "FR");
  EXPECT_EQ(stored.onboarded, true);
  ASSERT_TRUE(app->controllerForTesting());
  EXPECT_TRUE(query(".lobby"));
}

// First without an onboarding screen, where the start stops and marks the stage as waiting, then
// with one, where the test plays the newcomer and follows the path from the finished form to the
// lobby.
TEST_F(ApplicationTest, AnAccountInOnboardingWaitsForOnboarding) {
  provider->account = Json{{"id", kMe}, {"status", "onboarding"}};
  start();
  EXPECT_FALSE(app->controllerForTesting()) << "no app before onboarding";
  EXPECT_EQ(fake.dom.getAttribute(stage, "data-waiting-for"), "onboarding");

  struct FakeOnboarding final : Screen {
    using Region::Region;
  };
  OnboardingComplete complete;
  AppScreens screens;
  // The factory keeps the completion callback, so the test can finish onboarding when it likes.
  screens.onboarding = [&](NodeId, const LocalIdentity&, OnboardingComplete done) {
    complete = std::move(done);
    return std::unique_ptr<Screen>(std::make_unique<FakeOnboarding>(fake.platform()));
  };
  app.reset();
  auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
  scripted->account = Json{{"id", kMe}, {"status", "onboarding"}};
  auth = std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(scripted));
  std::vector<std::string> profileBodies;
  // Only the profile PUT gets this scripted answer. The recorded bodies show both how often the
  // profile was sent and what was in it.
  fake.http.setHandler([&](const HttpRequest& request) -> std::optional<Result<HttpResponse>> {
    if (request.method != "PUT" || !request.url.ends_with("/v1/me/profile")) return std::nullopt;
    profileBodies.push_back(request.body.value_or(""));
    return Result<HttpResponse>(HttpResponse{
        200, R"({"account":{"id":"0b6c3c5e-0000-4000-8000-000000000001","status":"active","displayName":"Fen"}})",
        "application/json"});
  });
  // With a room remembered, the lobby at the end shows that the start after onboarding chose it,
  // and not merely that there was no room to return to.
  lastRoomStore(fake.storage).set("reading-room");
  start(std::move(screens));
  ASSERT_TRUE(complete);
  EXPECT_EQ(app->readiness().state().blockers, std::vector<std::string>{"onboarding"});
  std::optional<Result<void>> stored;
  // The call hands over the answers and a callback for the outcome. The outcome comes later, after
  // the HTTP answer has gone through the loop.
  complete(OnboardingResult{"Fen", std::string("Lyon"), std::string("FR"), std::nullopt},
           [&](Result<void> r) { stored = std::move(r); });
  fake.loop.runTasks();
  ASSERT_TRUE(stored && stored->ok()) << "onboarding hears that the profile is stored";
  ASSERT_EQ(profileBodies.size(), 1u);
  // The picture was left out, so the body has no key for it.
  EXPECT_EQ(parseJson(profileBodies[0]), (Json{{"displayName", "Fen"}, {"city", "Lyon"}, {"country", "FR"}}));
  EXPECT_EQ(loadIdentity(fake.storage, fake.random).name, "Fen");
  EXPECT_FALSE(app->controllerForTesting()) << "180 ms first";
  // Onboarding hears of the success at once, but the controller comes 180 ms later; the check just
  // before this shows that it does not start early.
  fake.loop.advance(180);
  ASSERT_TRUE(app->controllerForTesting());
  fake.loop.runTasks();
  EXPECT_TRUE(query(".lobby")) << "after onboarding the app starts in the lobby";
  EXPECT_TRUE(app->readiness().state().ready) << "the update blocker went with onboarding";
}

TEST_F(ApplicationTest, AProfileThatCannotBeStoredIsReportedToOnboarding) {
  provider->account = Json{{"id", kMe}, {"status", "onboarding"}};
  OnboardingComplete complete;
  AppScreens screens;
  screens.onboarding = [&](NodeId, const LocalIdentity&, OnboardingComplete done) {
    complete = std::move(done);
    return std::make_unique<Screen>(fake.platform());
  };
  // Only the avatar upload is answered here, with a 503, so the failure handed to onboarding comes
  // from the picture.
  fake.http.setHandler([&](const HttpRequest& request) -> std::optional<Result<HttpResponse>> {
    if (!request.url.ends_with("/v1/me/avatar")) return std::nullopt;
    return Result<HttpResponse>(HttpResponse{503, R"({"error":"unavailable"})", "application/json"});
  });
  start(std::move(screens));
  ASSERT_TRUE(complete);
  std::optional<Result<void>> stored;
  complete(OnboardingResult{"Fen", std::nullopt, std::nullopt, std::string("data:image/jpeg;base64,AAAA")},
           [&](Result<void> r) { stored = std::move(r); });
  fake.loop.runTasks();
  // A full second is well past the 180 ms that a successful onboarding waits, so a missing
  // controller means refusal and not delay.
  fake.loop.advance(1000);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->ok()) << "a failed avatar upload is a failure, and the profile is not stored after it";
  EXPECT_FALSE(app->controllerForTesting());
}

// The preview needs both a local host and a query that asks for it. The table shows the limits:
// occupants=0 turns it off even beside conversationDemo=1, room= alone does not ask for it, and
// another host ignores occupants=4.
TEST_F(ApplicationTest, OnADevelopersOwnMachineThePreviewRoomStartsWithoutTheService) {
  struct Case {
    const char* url;
    bool preview;
  } cases[] = {
      {"http://127.0.0.1:8787/?occupants=4&youAt=tl2", true},
      {"http://localhost:8787/?ask=tl3:read", true},
      {"http://127.0.0.1:8787/?conversationDemo=1", true},
      {"http://127.0.0.1:8787/?occupants=0", false},
      {"http://127.0.0.1:8787/?occupants=0&conversationDemo=1", false},
      {"http://127.0.0.1:8787/?room=reading-room", false},
      {"https://lanternby.example/?occupants=4", false},
  };
  for (const Case& c : cases) {
    std::vector<RoomRequest> requests;
    AppScreens screens;
    // The room factory records the request and never calls back, so no room screen is built and
    // the request alone tells which path was taken.
    screens.room = [&requests](RoomRequest request, std::function<void(Result<std::unique_ptr<Screen>>)>) {
      requests.push_back(std::move(request));
    };
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    scripted->account = accountJson(kMe, "active", "Wren");
    // The pointer is taken before the manager takes ownership of the provider. It is good until
    // the Application at this pass's end is destroyed.
    ScriptedSessionProvider* sessions = scripted.get();
    Application application(
        fake.platform(), std::move(screens),
        std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(scripted)));
    // The address may change after construction, because start() is what reads it.
    fake.page.setLocation(c.url);
    ASSERT_TRUE(application.start().ok());
    fake.loop.runTasks();
    if (c.preview) {
      ASSERT_EQ(requests.size(), 1u) << c.url;
      EXPECT_EQ(requests[0].presence, nullptr) << c.url;
      EXPECT_EQ(requests[0].place.id, "reading-room") << c.url;
      EXPECT_FALSE(requests[0].previewQuery.empty()) << c.url;
      EXPECT_TRUE(sessions->forced.empty()) << "no session is asked for: " << c.url;
    } else {
      // Outside the preview there may be no room request at all, and the loop then checks nothing.
      // What is ruled out is a request without presence.
      for (const RoomRequest& request : requests) EXPECT_NE(request.presence, nullptr) << c.url;
    }
  }
}

}  // namespace
}  // namespace lanternby::testing
