/*
 * Drives the settings panel and its profile editor against a fake page, server, clock and storage,
 * then checks what the user would see and what was sent or stored. A test that needs the server
 * scripts its answers first, mounts the panel, walks to a section by clicking menu labels, and
 * calls settle() so that waiting answers reach the view. The order matters: a check placed between
 * a click and settle() sees the state while the request is still under way, such as "Saving…". The
 * editor tests inherit the panel fixture and add helpers for the link composer.
 */
#include "profile_panel.h"

#include <gtest/gtest.h>

#include "interface/people/people_fixture_for_testing.h"
#include "interface/social/request_setting.h"
#include "interface/social/room_activity.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

// Builds the body of a profile answer. The history part has two shapes: a visible one carries the
// day totals and the list of days, a hidden one only the flag and the start date. City and country
// are null here, so a city or flag seen in a test comes from the local identity instead.
Json ownProfile(Json links = Json::array(), bool historyVisible = true) {
  return Json{{"profile",
               {{"id", kSelfId},
                {"name", "Wren"},
                {"avatarUrl", nullptr},
                {"city", nullptr},
                {"country", nullptr},
                {"joinedAt", "2026-03-04T10:00:00Z"},
                {"links", links},
                {"history", historyVisible ? Json{{"visible", true},
                                                  {"recordedSince", "2026-01-01"},
                                                  {"totalDays", 0},
                                                  {"days", Json::array()},
                                                  {"sharingNow", false}}
                                           : Json{{"visible", false}, {"recordedSince", "2026-01-01"}}}}}};
}

// Joins the test framework's base with the shared people fixture, which supplies the fakes and
// services. The panel is not built in the constructor, so a test can prepare answers, storage or
// baseline counts before it exists.
class ProfilePanelTest : public ::testing::Test, public PeopleFixture {
 protected:
  // These values reappear in the checks: "Lyon" starts the summary's meta line, "fr" becomes the
  // label "From France", and both are sent when the editor saves without touching them.
  ProfilePanelTest() {
    identity.id = kSelfId;
    identity.name = "Wren";
    identity.place = "Lyon";
    identity.origin = "fr";
    identity.onboarded = true;
  }
  // Passing true starts with the panel open on its summary, which skips the click on the chip.
  // Each identity the panel reports through its callback is appended to savedIdentities, so a test
  // can tell both how often and with what it was called.
  void mountPanel(bool openAtStart = false) {
    panel = std::make_unique<ProfilePanel>(
        ProfilePanel::Services{fake.platform(), *api, *auth, people->profiles(), people->mutes(), readiness.get()},
        body(), identity, [this](const LocalIdentity& saved) { savedIdentities.push_back(saved); }, openAtStart);
  }
  // Finds the menu entry by its visible label, so the view that holds the entry must already be
  // showing: "Muted people" can be opened only after "Privacy & safety".
  void openSection(std::string_view label) { fake.user.click(byText(".profile-panel__edit", label)); }
  std::string profileUrl() { return apiUrl(std::string("/v1/profiles/") + kSelfId); }
  // Reads the view name from the page rather than from the panel object, so it checks what was
  // really drawn. A missing attribute gives an empty string.
  std::string view() { return fake.dom.getAttribute(find(".profile-panel"), "data-view").value_or(""); }

  LocalIdentity identity;
  // Holds references to services owned by the fixture base. Members of this class are destroyed
  // before the bases, so the panel goes while those services still exist.
  std::unique_ptr<ProfilePanel> panel;
  std::vector<LocalIdentity> savedIdentities;
};

// Follows one full open and close by mouse. The update blocker must exist exactly as long as the
// panel is open, since one left behind would go on reporting the settings as busy.
TEST_F(ProfilePanelTest, TheChipOpensTheSummaryAndHoldsTheUpdateBlockerWhileOpen) {
  mountPanel();
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-chip"), "aria-label"), "Open settings for Wren");
  // The chip's label depends on the context: it names the user in the starting "lobby" context and
  // drops the name in "room".
  panel->setContext("room");
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-chip"), "aria-label"), "Open settings");
  // getAttribute returns an optional, so this tests whether "hidden" is present, whatever its
  // value. The same form is used for "disabled" further down.
  EXPECT_TRUE(fake.dom.getAttribute(find(".profile-panel"), "hidden"));
  fake.user.click(find(".profile-chip"));
  EXPECT_FALSE(fake.dom.getAttribute(find(".profile-panel"), "hidden"));
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-panel__close"));
  EXPECT_EQ(readiness->state().blockers, (std::vector<std::string>{"settings"}));
  EXPECT_EQ(textOf(".profile-panel__name"), "Wren");
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-panel__origin"), "aria-label"), "From France");
  // Only the start is compared, because the local time that follows the city is not fixed by this
  // test.
  EXPECT_TRUE(textOf(".profile-panel__meta-item").starts_with("Lyon · "));
  EXPECT_EQ(textOf(".lanternby-brand__suffix"), "web");
  fake.user.click(find(".profile-panel__close"));
  EXPECT_TRUE(fake.dom.getAttribute(find(".profile-panel"), "hidden"));
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-chip"));
  EXPECT_TRUE(readiness->state().blockers.empty());
}

// Escape unwinds the path that was walked: muted, privacy, summary, closed. Each press moves one
// level, and focus lands on the Back button while there is a level to return to, then on the chip
// once the panel has closed.
TEST_F(ProfilePanelTest, EscapeGoesBackOneViewAtATime) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"), json(200, {{"mutes", Json::array()}}));
  fake.http.respond("GET", profileUrl(), json(200, ownProfile()));
  mountPanel(true);
  openSection("Privacy & safety");
  openSection("Muted people");
  settle();
  EXPECT_EQ(view(), "muted");
  EXPECT_EQ(textOf(".profile-panel__empty"), "Nobody is muted.");
  fake.user.press("Escape");
  EXPECT_EQ(view(), "privacy");
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-panel__back"));
  fake.user.press("Escape");
  EXPECT_EQ(view(), "summary");
  fake.user.press("Escape");
  EXPECT_FALSE(panel->isOpen());
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-chip"));
}

TEST_F(ProfilePanelTest, APressOutsideClosesThePanel) {
  mountPanel(true);
  NodeId outside = fake.dom.createElement("div");
  fake.dom.appendChild(body(), outside);
  fake.user.click(outside);
  EXPECT_FALSE(panel->isOpen());
  // The test created this node, so it must both take it out of the page and release its own
  // handle.
  fake.dom.removeNode(outside);
  fake.dom.release(outside);
}

// An answer that arrives after the panel has closed must not draw into it. The request is held so
// that the order is certain: loading text, close, then an answer with one blocked person, who must
// not appear.
TEST_F(ProfilePanelTest, ClosingWhileTheBlockedListLoadsDrawsNothingLater) {
  fake.http.hold("GET", apiUrl("/v1/me/blocks"));
  fake.http.respond("GET", profileUrl(), json(200, ownProfile()));
  mountPanel(true);
  openSection("Privacy & safety");
  openSection("Blocked people");
  EXPECT_EQ(textOf(".profile-panel__loading"), "Loading…");
  panel->close();
  fake.http.complete(fake.http.pendingFor("GET", apiUrl("/v1/me/blocks")),
                     json(200, {{"blocks", Json::array({Json{{"id", kAshId}, {"name", "Ash"}}})}}));
  settle();
  EXPECT_FALSE(find(".profile-panel__blocked-person"));
}

TEST_F(ProfilePanelTest, UnblockingRemovesTheRowOrOffersToTryAgain) {
  fake.http.respond("GET", apiUrl("/v1/me/blocks"),
                    json(200, {{"blocks", Json::array({Json{{"id", kAshId}, {"name", "Ash"}}})}}));
  fake.http.respond("GET", profileUrl(), json(200, ownProfile()));
  // The single-use answer is consumed first and the standing one serves later requests, so the
  // first click on Unblock gets 503 and the second gets 204.
  fake.http.respondOnce("DELETE", apiUrl(std::string("/v1/me/blocks/") + kAshId), HttpResponse{503, "", ""});
  fake.http.respond("DELETE", apiUrl(std::string("/v1/me/blocks/") + kAshId), HttpResponse{204, "", ""});
  mountPanel(true);
  openSection("Privacy & safety");
  openSection("Blocked people");
  settle();
  EXPECT_EQ(textOf(".profile-panel__muted-copy"), "Ash");
  fake.user.click(find(".profile-panel__unblock"));
  // Checked before settle(), while the request is still open. The row stays until the server
  // confirms, which is why a failure can turn the same button into "Try again".
  EXPECT_EQ(textOf(".profile-panel__unblock"), "Unblocking…");
  settle();
  EXPECT_EQ(textOf(".profile-panel__unblock"), "Try again");
  fake.user.click(find(".profile-panel__unblock"));
  settle();
  EXPECT_FALSE(find(".profile-panel__blocked-person"));
}

TEST_F(ProfilePanelTest, TheHistorySwitchWaitsForTheProfileAndFallsBackToVisible) {
  fake.http.hold("GET", profileUrl());
  mountPanel(true);
  openSection("Privacy & safety");
  // The text is the switch's title, "Show my place history", run together with its explanation,
  // "Days here and…", with no space between them.
  NodeId history =
      byText(".profile-panel__toggle", "Show my place historyDays here and days shared with the person viewing it.");
  ASSERT_TRUE(history);
  // Until the profile answers, the real setting is unknown, so the switch shows on but cannot be
  // pressed. A click at this point would otherwise act on a guess.
  EXPECT_TRUE(fake.dom.getAttribute(history, "disabled"));
  EXPECT_EQ(fake.dom.getAttribute(history, "aria-checked"), "true");
  settle();
  fake.http.complete(fake.http.pendingFor("GET", profileUrl()), HttpResponse{503, "", ""});
  settle();
  // A failed load also ends the wait: the switch becomes usable and keeps its assumed value of
  // visible.
  EXPECT_FALSE(fake.dom.getAttribute(history, "disabled"));
  EXPECT_EQ(fake.dom.getAttribute(history, "aria-checked"), "true");

  fake.http.respondOnce("PUT", apiUrl("/v1/me/profile-history"), HttpResponse{503, "", ""});
  // The switch changes before the server answers. Here it goes from true to false on the click,
  // the 503 arrives, and it returns to true. The body checked at the end holds the wanted value,
  // false, not the one shown after the failure.
  fake.user.click(history);
  EXPECT_EQ(fake.dom.getAttribute(history, "aria-checked"), "false") << "flipped at once";
  settle();
  EXPECT_EQ(fake.dom.getAttribute(history, "aria-checked"), "true") << "a failure puts it back";
  EXPECT_EQ(bodyOf(fake.http.requestsTo("PUT", apiUrl("/v1/me/profile-history")).front()), (Json{{"visible", false}}));
}

TEST_F(ProfilePanelTest, TheRequestChoiceIsRememberedAndSent) {
  fake.http.respond("GET", profileUrl(), json(200, ownProfile()));
  mountPanel(true);
  openSection("Privacy & safety");
  // The choices are taken in document order, so index 1 relies on "nobody" being the second one.
  NodeId nobody = fake.dom.querySelectorAll(kDocumentTarget, ".profile-panel__choice")[1];
  EXPECT_EQ(fake.dom.getAttribute(nobody, "aria-checked"), "false");
  fake.user.click(nobody);
  EXPECT_EQ(fake.dom.getAttribute(nobody, "aria-checked"), "true");
  // Storage is written during the click itself, before settle() lets the request finish, so the
  // choice is kept locally without waiting for the server.
  EXPECT_EQ(fake.storage.get(social::kRequestSettingKey), "nobody");
  settle();
  EXPECT_EQ(bodyOf(fake.http.requestsTo("PUT", apiUrl("/v1/me/conversation-policy")).front()),
            (Json{{"policy", "nobody"}}));
}

TEST_F(ProfilePanelTest, PreferencesWriteTheWholeRoomActivity) {
  fake.storage.set(social::kRoomActivityKey, "reactions");  // the older form: speech off, reactions on
  mountPanel(true);
  openSection("Preferences");
  NodeId speech = byText(".profile-panel__toggle", "Speech bubbles");
  EXPECT_EQ(fake.dom.getAttribute(speech, "aria-checked"), "false");
  // One click changes speech only, yet the stored value must keep reactions on. The single word is
  // therefore read into both settings and written back as an object with both keys; writing just
  // the changed one would lose the other.
  fake.user.click(speech);
  EXPECT_EQ(parseJson(fake.storage.get(social::kRoomActivityKey).value_or("")),
            (Json{{"speech", true}, {"reactions", true}}));
}

TEST_F(ProfilePanelTest, DeletingNeedsDeleteInCapitalsThenForgetsEverything) {
  fake.http.respondOnce("DELETE", apiUrl("/v1/me"), HttpResponse{503, "", ""});
  fake.http.respond("DELETE", apiUrl("/v1/me"), HttpResponse{204, "", ""});
  // Puts an identity into storage so that its absence at the end proves the deletion cleared it.
  saveIdentity(fake.storage, identity);
  mountPanel(true);
  openSection("Account");
  openSection("Delete account");
  // Focus is moved by a timer, so the clock has to advance before the confirmation field can be
  // the active element and receive the typing below.
  fake.loop.advance(60);
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-panel__delete-confirmation"));
  fake.user.type("delete");
  EXPECT_TRUE(disabled(".profile-panel__save--danger"));
  // Typing adds to what is in the field, so it is emptied first; otherwise it would hold
  // "deleteDELETE" and still not match.
  fake.dom.setValue(find(".profile-panel__delete-confirmation"), "");
  fake.user.type("DELETE");
  EXPECT_FALSE(disabled(".profile-panel__save--danger"));
  fake.user.click(find(".profile-panel__save--danger"));
  EXPECT_EQ(textOf(".profile-panel__save--danger"), "Deleting…");
  settle();
  EXPECT_EQ(textOf(".profile-panel__error"), "Could not delete the account. Check your connection.");
  // After the 503 the page must not reload, or the error would vanish and the user would not learn
  // that the account still exists. Only the 204 leads to the reload.
  EXPECT_EQ(fake.page.reloadCount(), 0);
  fake.user.click(find(".profile-panel__save--danger"));
  settle();
  EXPECT_FALSE(fake.storage.get(kIdentityKey));
  EXPECT_EQ(fake.page.reloadCount(), 1);
}

TEST_F(ProfilePanelTest, DestroyingThePanelLeavesNothingBehind) {
  // Nodes already dropped during set-up are collected before counting, so that the later
  // comparison measures the panel alone.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount(),
              timers = fake.loop.pendingTimers();
  fake.http.hold("GET", profileUrl());
  mountPanel(true);
  openSection("Your profile");
  // The panel is destroyed with its profile request still held and the editor open, which is the
  // hardest moment to clean up. settle() then gives any late callback its chance to run before
  // nodes, listeners, timers and blockers are compared with the baseline.
  panel.reset();
  settle();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_TRUE(readiness->state().blockers.empty());
}

// --- the profile editor ---

class ProfileEditorTest : public ProfilePanelTest {
 protected:
  // Opens the editor in its ready state: settle() delivers the links, and advancing the clock lets
  // the delayed focus reach the name field. Tests that look at the loading state or a failed load
  // open the section themselves instead.
  void openEditor(Json links = Json::array()) {
    fake.http.respond("GET", profileUrl(), json(200, ownProfile(links)));
    mountPanel(true);
    openSection("Your profile");
    settle();
    fake.loop.advance(60);
  }
  NodeId chip(std::string_view name) { return byText(".profile-links__chip", name); }
  std::vector<std::string> chips() {
    std::vector<std::string> names;
    for (NodeId node : fake.dom.querySelectorAll(kDocumentTarget, ".profile-links__chip"))
      names.push_back(fake.dom.textContent(node));
    return names;
  }
  std::vector<std::string> pills() {
    std::vector<std::string> labels;
    for (NodeId node : fake.dom.querySelectorAll(kDocumentTarget, ".profile-links__pill-label"))
      labels.push_back(fake.dom.textContent(node));
    return labels;
  }
  // Expects the add button to be on the page. With an empty service no chip is pressed, so the
  // typed text itself must tell which platform it belongs to. Enter commits the link.
  void addLink(std::string_view service, std::string_view typed) {
    fake.user.click(find(".profile-links__add-link"));
    if (!service.empty()) fake.user.click(chip(service));
    fake.user.click(find(".profile-links__input"));
    fake.user.type(typed);
    fake.user.press("Enter");
  }
  // A paste: the whole text arrives in one input event.
  void paste(std::string_view text) {
    NodeId input = find(".profile-links__input");
    fake.dom.setValue(input, text);
    fake.dom.dispatchCustomEvent(input, "input", "null");
  }
  // Replies with this same account whatever was sent, so a correct name in the reply proves
  // nothing about the request; tests that care check the request body too.
  void answerSave() {
    Json account = accountJson(kSelfId, "active", "Wren Reed");
    account["city"] = "Lyon";
    fake.http.respond("PUT", apiUrl("/v1/me/profile"), json(200, {{"account", account}}));
  }
};

TEST_F(ProfileEditorTest, SavesATidyNameAndTheLinksInOrder) {
  openEditor();
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-panel__editor .profile-panel__input"));
  answerSave();
  fake.http.respond(
      "PUT", apiUrl("/v1/me/profile-links"),
      json(200,
           {{"links", Json::array({Json{{"provider", "x"}, {"label", "@wren"}, {"url", "https://x.com/wren"}}})}}));
  NodeId name = find(".profile-panel__editor .profile-panel__input");
  fake.dom.setValue(name, "");
  // A single letter is refused like a missing name, and focus returns to the field so the user can
  // go on typing there.
  fake.user.type("W");
  fake.user.click(find(".profile-panel__save"));
  EXPECT_EQ(textOf(".profile-panel__error"), "Add the name you would like people to see.");
  EXPECT_EQ(fake.dom.activeElement(), name);
  fake.dom.setValue(name, "");
  // Spaces at both ends are dropped and the run of spaces in the middle becomes one, so the
  // request below carries "Wren Reed".
  fake.user.type("  Wren    Reed ");
  addLink("X", "@wren");
  EXPECT_EQ(pills(), (std::vector<std::string>{"@wren"}));
  fake.user.click(find(".profile-panel__save"));
  EXPECT_EQ(textOf(".profile-panel__save"), "Saving…");
  settle();
  std::vector<std::string> order;
  for (const HttpRequest& request : fake.http.requests())
    if (request.method == "PUT") order.push_back(request.url.substr(std::string(kApiBase).size()));
  // The profile goes before the links. The list holds just these two requests, which also shows
  // that the refused first click sent nothing.
  EXPECT_EQ(order, (std::vector<std::string>{"/v1/me/profile", "/v1/me/profile-links"}));
  EXPECT_EQ(bodyOf(fake.http.requestsTo("PUT", apiUrl("/v1/me/profile")).front()),
            (Json{{"displayName", "Wren Reed"}, {"city", "Lyon"}, {"country", "fr"}}));
  // Only the address of each link is sent; the provider and label are part of the server's answer.
  EXPECT_EQ(bodyOf(fake.http.requestsTo("PUT", apiUrl("/v1/me/profile-links")).front()),
            (Json{{"links", Json::array({Json{{"url", "https://x.com/wren"}}})}}));
  // Two requests make up one save, but the owner is told of the new identity once.
  ASSERT_EQ(savedIdentities.size(), 1u);
  EXPECT_EQ(savedIdentities[0].name, "Wren Reed");
  EXPECT_EQ(view(), "summary");
  EXPECT_EQ(textOf(".profile-chip__name"), "Wren Reed");
}

TEST_F(ProfileEditorTest, TheComposerRecognisesPastedLinksAndRefusesBadHandles) {
  openEditor();
  fake.user.click(find(".profile-links__add-link"));
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-links__composer"), "data-state"), "editing");
  fake.user.click(find(".profile-links__input"));
  // A bare handle could belong to several platforms, so with no chip pressed it cannot be turned
  // into an address.
  fake.user.type("wren");
  fake.user.press("Enter");
  EXPECT_EQ(textOf(".profile-links__error"), "Pick a platform for this handle, or paste its full link.");
  // A recognised address does the choosing: it presses the GitHub chip and leaves just the handle
  // "wren-reads" in the field.
  paste("https://github.com/wren-reads");
  EXPECT_EQ(fake.dom.getAttribute(chip("GitHub"), "aria-pressed"), "true");
  EXPECT_EQ(fake.dom.value(find(".profile-links__input")), "wren-reads");
  fake.user.press("Enter");
  EXPECT_EQ(pills(), (std::vector<std::string>{"wren-reads"}));
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-links__input")) << "open again for another link";
  EXPECT_EQ(fake.dom.value(find(".profile-links__input")), "") << "and empty";

  fake.user.click(chip("X"));
  // Sixteen characters, one more than the fifteen an X handle may have.
  fake.user.type("sixteen_chars_xx");
  fake.user.press("Enter");
  EXPECT_EQ(textOf(".profile-links__error"), "Check this X handle. You can also paste its full profile link.");
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-links__input"), "aria-invalid"), "true");
  fake.user.click(chip("X"));  // unselected
  fake.user.click(chip("Website"));
  paste("http://wren.example");
  fake.user.press("Enter");
  EXPECT_EQ(textOf(".profile-links__error"), "Use a full public HTTPS link without a login, query, or fragment.");
  paste("https://github.com/wren-reads");  // GitHub is taken now: the same address as a website
  // Duplicates are judged by address, not by service. The earlier pill came from the handle
  // "wren-reads" under GitHub, which gives this same address.
  fake.user.press("Enter");
  EXPECT_EQ(textOf(".profile-links__error"), "That link is already here.");
}

TEST_F(ProfileEditorTest, OffersOnlyTheServicesNotYetUsedAndStopsAtFourLinks) {
  openEditor(
      Json::array({Json{{"provider", "x"}, {"label", "@wren"}, {"url", "https://x.com/wren"}},
                   Json{{"provider", "github"}, {"label", "wren"}, {"url", "https://github.com/wren"}},
                   Json{{"provider", "reddit"}, {"label", "u/wren"}, {"url", "https://www.reddit.com/user/wren"}}}));
  EXPECT_EQ(pills(), (std::vector<std::string>{"@wren", "wren", "u/wren"}));
  fake.user.click(find(".profile-links__add-link"));
  // X, GitHub and Reddit are already used, so their chips are left out.
  EXPECT_EQ(chips(), (std::vector<std::string>{"Bluesky", "Instagram", "Website"}));
  fake.user.click(chip("Instagram"));
  fake.user.type("wren.reads");
  fake.user.press("Enter");
  // After the fourth link the composer closes and the add button goes, whereas below the limit it
  // stays open for another link.
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-links__composer"), "data-state"), "closed");
  EXPECT_FALSE(find(".profile-links__add-link"));

  // Arrow keys reorder; the moved pill keeps focus.
  NodeId first = fake.dom.querySelector(kDocumentTarget, ".profile-links__pill-body");
  // The first pill, "@wren", changes places with "wren" on its right. Focus has to follow the
  // moved pill, so that another arrow press would go on moving the same link.
  fake.dom.focus(first);
  fake.user.press("ArrowRight");
  EXPECT_EQ(pills(), (std::vector<std::string>{"wren", "@wren", "u/wren", "@wren.reads"}));
  EXPECT_EQ(fake.dom.getAttribute(fake.dom.activeElement(), "aria-label"), "Edit @wren");
  // Removes "wren", now first. Three links remain, so the add button returns, and it takes the
  // focus that the removed pill can no longer hold.
  fake.user.click(fake.dom.querySelectorAll(kDocumentTarget, ".profile-links__pill-remove")[0]);
  EXPECT_EQ(pills(), (std::vector<std::string>{"@wren", "u/wren", "@wren.reads"}));
  EXPECT_EQ(fake.dom.activeElement(), find(".profile-links__add-link"));
}

// Links and name fail separately. A links request carries the whole list, so sending one without
// having loaded the current links could erase them; the save therefore sends only the profile and
// still ends on the summary.
TEST_F(ProfileEditorTest, LinksThatCannotLoadLeaveTheNameSaveable) {
  fake.http.respond("GET", profileUrl(), HttpResponse{503, "", ""});
  mountPanel(true);
  openSection("Your profile");
  EXPECT_EQ(textOf(".profile-links--loading"), "Loading your links…");
  settle();
  EXPECT_TRUE(find(".profile-links--unavailable"));
  EXPECT_EQ(textOf(".profile-links__title"), "Links are unavailable right now");
  answerSave();
  fake.user.click(find(".profile-panel__save"));
  settle();
  EXPECT_EQ(fake.http.count("PUT", apiUrl("/v1/me/profile")), 1u);
  EXPECT_EQ(fake.http.count("PUT", apiUrl("/v1/me/profile-links")), 0u) << "links left untouched";
  EXPECT_EQ(view(), "summary");
}

TEST_F(ProfileEditorTest, AFailedSaveKeepsTheInputsAndOffersToTryAgain) {
  openEditor();
  fake.http.respond("PUT", apiUrl("/v1/me/profile"), HttpResponse{503, "", ""});
  // Index 1 is the city field, which follows the name.
  NodeId city = fake.dom.querySelectorAll(kDocumentTarget, ".profile-panel__editor .profile-panel__input")[1];
  fake.dom.setValue(city, "");
  fake.user.click(city);
  fake.user.type("Porto");
  fake.user.click(find(".profile-panel__save"));
  settle();
  EXPECT_EQ(textOf(".profile-panel__error"), "Some changes could not be saved. Check your connection and try again.");
  EXPECT_EQ(textOf(".profile-panel__save"), "Try again");
  EXPECT_EQ(fake.dom.value(city), "Porto");
  // The owner must not hear of an identity the server did not accept.
  EXPECT_TRUE(savedIdentities.empty());
}

TEST_F(ProfileEditorTest, AChosenPhotoIsUploadedBeforeTheProfile) {
  openEditor();
  answerSave();
  fake.http.respond("PUT", apiUrl("/v1/me/profile-links"), json(200, {{"links", Json::array()}}));
  fake.http.respond("POST", apiUrl("/v1/me/avatar"), json(200, {{"ok", true}}));
  NodeId input = find(".profile-panel__photo-input");
  // The picture itself is readable, so it is the PDF type that gets this file refused. Choosing a
  // file does not notify the page here, hence the change event sent by hand.
  fake.files.choose(input, {"application/pdf", 10}, FakeFiles::Picture{10, 10});
  fake.dom.dispatchCustomEvent(input, "change", "null");
  settle();
  EXPECT_EQ(textOf(".profile-panel__error"), "Choose a photo file.");
  fake.files.choose(input, {"image/jpeg", 1000}, FakeFiles::Picture{800, 600});
  fake.dom.dispatchCustomEvent(input, "change", "null");
  settle();
  // The fake writes the output size and quality into the address, so this shows the 800 by 600
  // picture becoming a 512 by 512 square JPEG at quality 0.86. The upload below must carry exactly
  // what the preview shows.
  EXPECT_EQ(fake.dom.getAttribute(find(".profile-panel__photo-preview img"), "src"),
            "data:image/jpeg;fake,512x512;q=0.86");
  fake.user.click(find(".profile-panel__save"));
  settle();
  std::vector<std::string> order;
  for (const HttpRequest& request : fake.http.requests())
    if (request.method != "GET") order.push_back(request.url.substr(std::string(kApiBase).size()));
  EXPECT_EQ(order, (std::vector<std::string>{"/v1/me/avatar", "/v1/me/profile", "/v1/me/profile-links"}));
  EXPECT_EQ(bodyOf(fake.http.requestsTo("POST", apiUrl("/v1/me/avatar")).front())["dataUrl"],
            "data:image/jpeg;fake,512x512;q=0.86");
}

}  // namespace
}  // namespace lanternby
