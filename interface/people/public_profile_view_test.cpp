/*
 * Drives ProfileView and ProfilePane on a fake platform: a test scripts the HTTP answers, builds
 * the view or pane, and lets settle() deliver them before it reads the page. What is checked
 * between starting a load and settle() is the state while the request is in flight, so the order
 * of those calls matters. The cases cover text rendering, history wording, refused and overtaken
 * loads, and how the pane closes. Relative day labels depend on the fixture's clock, which the
 * expected texts put at 2026-12-18.
 */
#include "public_profile_view.h"

#include <gtest/gtest.h>

#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

// Builds a complete answer in which `totalDays` and `days` are independent, so a test can claim 10
// days and list 3. Without `shared` the sharedDays key is absent rather than null.
Json profileAnswer(int totalDays, Json days, std::optional<int> shared = std::nullopt) {
  Json history = {{"visible", true},
                  {"recordedSince", "2026-01-01"},
                  {"totalDays", totalDays},
                  {"days", days},
                  {"sharingNow", false}};
  if (shared) history["sharedDays"] = *shared;
  return Json{
      {"profile",
       {{"id", kWrenId},
        {"name", "Wren <b>Reed</b>"},
        {"avatarUrl", nullptr},
        {"city", "Lyon"},
        {"country", "fr"},
        {"joinedAt", "2026-03-04T10:00:00Z"},
        {"links", Json::array({Json{{"provider", "github"}, {"label", "wren"}, {"url", "https://github.com/wren"}}})},
        {"history", history}}}};
}

class ProfileViewTest : public ::testing::Test, public PeopleFixture {
 protected:
  // The fake answers by method and address, so this must equal the address the view requests for
  // kWrenId.
  std::string profileUrl() { return apiUrl(std::string("/v1/profiles/") + kWrenId); }
};

TEST_F(ProfileViewTest, ShowsTheProfileWithItsLinksAndHistoryAsText) {
  fake.http.respond("GET", profileUrl(),
                    json(200, profileAnswer(10, Json::array({"2026-12-14", "2026-12-17", "2026-12-18"}), 1)));
  ProfileView::Options options;
  options.api = &people->profiles();
  ProfileView view(fake.platform(), kWrenId, options);
  view.mount(ui::Element(fake.dom, body()));
  // The answer is delivered only by settle(), so the placeholder is still up here.
  EXPECT_TRUE(find(".public-profile__loading"));
  settle();
  EXPECT_FALSE(find(".public-profile__loading"));
  EXPECT_EQ(textOf(".public-profile__name"), "Wren <b>Reed</b>") << "a name is text, never markup";
  EXPECT_EQ(fake.dom.querySelectorAll(kDocumentTarget, ".public-profile__name b").size(), 0u);
  // The initials come from the raw name: the first characters of "Wren" and "<b>Reed</b>" are W
  // and <.
  EXPECT_EQ(textOf(".public-profile__avatar--initials"), "W<");
  EXPECT_EQ(fake.dom.getAttribute(find(".public-profile__flag"), "aria-label"), "From France");
  EXPECT_EQ(textOf(".public-profile__location"), "Lyon");
  EXPECT_EQ(fake.dom.getAttribute(find(".public-profile__link"), "aria-label"), "Open wren on GitHub");
  // The label carries both counts and their plural forms: 10 gives "days", while 1 shared day
  // gives "day".
  EXPECT_EQ(fake.dom.getAttribute(find(".public-profile__history-card"), "aria-label"), "10 days here, 1 day together");
  std::vector<std::string> shown;
  for (NodeId time : fake.dom.querySelectorAll(kDocumentTarget, ".public-profile__recent-days time"))
    shown.push_back(fake.dom.textContent(time));
  // The answer lists the days oldest first and the view shows them newest first. The 18th and 17th
  // become words, and the 14th falls back to a date.
  EXPECT_EQ(shown, (std::vector<std::string>{"Today", "Yesterday", "Dec 14"}));
  // 10 days in total less the 3 listed leaves 7.
  EXPECT_EQ(textOf(".public-profile__earlier-days"), "+7 earlier");
  EXPECT_FALSE(find(".public-profile__message")) << "no Message without a handler";

  fake.user.click(find(".public-profile__link"));
  EXPECT_EQ(fake.page.openedUrls(), (std::vector<std::string>{"https://github.com/wren"}));
}

// The three queued answers are used up in order, one for each load: the mount, then the two
// refreshes.
TEST_F(ProfileViewTest, HistoryNotesAndTheHiddenHistory) {
  fake.http.respondOnce("GET", profileUrl(), json(200, profileAnswer(0, Json::array())));
  fake.http.respondOnce("GET", profileUrl(), json(200, profileAnswer(1, Json::array({"2026-12-25"}))));
  Json hidden = profileAnswer(0, Json::array());
  // Replaces the whole history object, so the counts and the days are missing as well; a hidden
  // history has to be accepted without them.
  hidden["profile"]["history"] = {{"visible", false}, {"recordedSince", "2026-01-01"}};
  fake.http.respondOnce("GET", profileUrl(), json(200, hidden));
  ProfileView::Options options;
  options.api = &people->profiles();
  ProfileView view(fake.platform(), kWrenId, options);
  view.mount(ui::Element(fake.dom, body()));
  settle();
  EXPECT_EQ(textOf(".public-profile__history-note"), "No days here yet.");
  view.refresh();
  EXPECT_FALSE(find(".public-profile__loading")) << "a refresh keeps what is shown";
  settle();
  EXPECT_EQ(textOf(".public-profile__history-stat--here"), "1 day here");
  // 2026-12-25 lies a week after the fixture's today, so it counts in the total of 1 but is left
  // out of the recent days.
  EXPECT_EQ(textOf(".public-profile__history-note"), "No recent days.") << "a day after today is not recent";
  view.refresh();
  settle();
  // The title and the sentence are separate pieces of text, and reading them together puts no
  // space between "private" and "The".
  EXPECT_EQ(textOf(".public-profile__history-hidden"),
            "Their history is privateThe rest of their profile is still here.");
}

TEST_F(ProfileViewTest, AFailedOrInvalidLoadOffersToTryAgainAndOnlyTheNewestLoadFills) {
  Json five = profileAnswer(1, Json::array());
  // With the GitHub link already in the answer this makes five links. The status is 200, so the
  // failure title below comes from the content being refused, not from the request failing.
  for (int i = 0; i < 4; ++i)
    five["profile"]["links"].push_back(
        {{"provider", "website"}, {"label", "a.test"}, {"url", "https://a" + std::to_string(i) + ".test/"}});
  fake.http.respondOnce("GET", profileUrl(), json(200, five));
  ProfileView::Options options;
  options.api = &people->profiles();
  ProfileView view(fake.platform(), kWrenId, options);
  view.mount(ui::Element(fake.dom, body()));
  settle();
  EXPECT_EQ(textOf(".public-profile__unavailable-title"), "This profile could not be opened.");

  // Held requests stay open until complete() is called, which lets the test answer them in the
  // wrong order.
  fake.http.hold("GET", profileUrl());
  fake.user.click(find(".public-profile__retry"));
  EXPECT_TRUE(find(".public-profile__loading"));
  view.refresh();  // a newer load overtakes the first
  settle();
  // Pending requests are in the order they were sent: [0] is the retry's and [1] is the refresh's.
  auto pending = fake.http.pending();
  ASSERT_EQ(pending.size(), 2u);
  fake.http.complete(pending[1], json(200, profileAnswer(3, Json::array())));
  settle();
  EXPECT_EQ(textOf(".public-profile__history-stat--here"), "3 days here");
  // If this late 503 were accepted, it would replace the 3 days with the failure message.
  fake.http.complete(pending[0], HttpResponse{503, "{}", ""});
  settle();
  EXPECT_EQ(textOf(".public-profile__history-stat--here"), "3 days here") << "the older answer is dropped";
}

TEST_F(ProfileViewTest, ThePaneClosesOnEscapeAndLeavesNothingBehind) {
  fake.http.respond("GET", profileUrl(), json(200, profileAnswer(1, Json::array())));
  NodeId room = fake.dom.createElement("div");
  fake.dom.appendChild(body(), room);
  NodeId opener = fake.dom.createElement("button");
  fake.dom.appendChild(room, opener);
  fake.dom.focus(opener);
  // Drops unreachable nodes before counting, so the baseline holds just what is really in use; the
  // same is done before the counts are compared.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount(),
              timers = fake.loop.pendingTimers();

  bool closed = false, messaged = false;
  ProfilePane::Options options;
  options.api = &people->profiles();
  options.onClose = [&] { closed = true; };
  options.onMessage = [&] { messaged = true; };
  options.restoreFocus = [&] { fake.dom.focus(opener); };
  auto pane = std::make_unique<ProfilePane>(fake.platform(), room, kWrenId, options);
  settle();
  // Focus is checked after a frame has run, when it has moved from the opener to the close button.
  fake.loop.runFrames(1);
  EXPECT_EQ(fake.dom.activeElement(), find(".public-profile__close"));
  EXPECT_TRUE(find(".public-profile__message"));
  fake.user.press("Escape");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(messaged);
  EXPECT_EQ(fake.dom.activeElement(), opener);
  // Closing already takes the pane out of the page, while the ProfilePane object still exists.
  EXPECT_FALSE(find(".room-profile__pane"));
  // The counts are compared after destruction, so a node, listener or timer still held by the pane
  // or its view would show as a difference.
  pane.reset();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
}

// The order matters because the message handler may open something else, which should not find the
// modal pane still over the room.
TEST_F(ProfileViewTest, MessageClosesThePaneFirst) {
  fake.http.respond("GET", profileUrl(), json(200, profileAnswer(1, Json::array())));
  NodeId room = fake.dom.createElement("div");
  fake.dom.appendChild(body(), room);
  std::vector<std::string> order;
  ProfilePane::Options options;
  options.api = &people->profiles();
  options.onClose = [&] { order.push_back("closed"); };
  options.onMessage = [&] { order.push_back("message"); };
  ProfilePane pane(fake.platform(), room, kWrenId, options);
  settle();
  fake.user.click(find(".public-profile__message"));
  EXPECT_EQ(order, (std::vector<std::string>{"closed", "message"}));
  // The click has already closed the pane, but its object lives until the end of the test and so
  // outlasts the room node.
  fake.dom.removeNode(room);
  fake.dom.release(room);
}

}  // namespace
}  // namespace lanternby
