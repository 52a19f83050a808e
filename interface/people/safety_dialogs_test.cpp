/*
 * Drives the dialogs through a fake page, a fake user and canned HTTP answers, and checks the
 * texts shown, where focus goes and which requests leave. The fixture puts a room element with a
 * focused button on the page, so there is a known place for focus to return to. Answers have to be
 * set up before the click that needs them. What is checked between the click and settle() is the
 * busy state; what comes after settle() is the outcome.
 */
#include "safety_dialogs.h"

#include <gtest/gtest.h>

#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

class SafetyDialogsTest : public ::testing::Test, public PeopleFixture {
 protected:
  SafetyDialogsTest() {
    room = fake.dom.createElement("div");
    fake.dom.appendChild(body(), room);
    opener = fake.dom.createElement("button");
    fake.dom.appendChild(room, opener);
    // The button must have focus before a dialog is built, because the dialog's constructor reads
    // the active element as the place to return to.
    fake.dom.focus(opener);
  }
  // Dialogs are locals of the test bodies, so they are destroyed before this runs and still find
  // their room on the page.
  ~SafetyDialogsTest() override {
    fake.dom.removeNode(room);
    fake.dom.release(opener);
    fake.dom.release(room);
  }
  // Finds the input by the full text of its label. It serves for checkboxes too, where a second
  // call unchecks the box. A label that does not exist clicks nothing, so a typing error shows up
  // as a later expectation failing.
  void checkRadio(std::string_view label) {
    for (NodeId item : fake.dom.querySelectorAll(kDocumentTarget, "label"))
      if (fake.dom.textContent(item) == label) fake.user.click(fake.dom.querySelector(item, "input"));
  }
  // Counts POST requests alone; blocking goes out as PUT and is not found here. Requests add up
  // during a test, which is why the loops below read back().
  std::vector<HttpRequest> sent(std::string_view path) { return fake.http.requestsTo("POST", apiUrl(path)); }
  SafetyPerson wren{kWrenId, "Wren"};
  NodeId room = 0, opener = 0;
};

TEST_F(SafetyDialogsTest, AReportWithoutAReasonIsNeverSent) {
  bool done = false;
  ReportDialog dialog(people->safety(), room, wren, [&](bool) { done = true; });
  EXPECT_EQ(fake.dom.activeElement(), find(".safety-dialog__category input")) << "focus starts on the first reason";
  fake.user.click(byText("button", "Report only"));
  EXPECT_EQ(textOf(".safety-dialog__status"), "Choose a reason for the report.");
  EXPECT_EQ(fake.dom.activeElement(), find(".safety-dialog__category input"));
  // Gives a wrongly sent request the time to appear before the list is expected to be empty.
  settle();
  EXPECT_TRUE(sent("/v1/reports").empty());
  EXPECT_FALSE(done);
}

TEST_F(SafetyDialogsTest, AReportCarriesItsEvidenceUnderTheRightNameAndCanBlock) {
  struct Case {
    const char* what;
    std::optional<SafetyEvidence> evidence;
    const char* field;  // nullptr: neither
  };
  const Case cases[] = {{"from a card", std::nullopt, nullptr},
                        {"a room message", SafetyEvidence{"m-1", "hello", false}, "messageId"},
                        {"a conversation request", SafetyEvidence{"c-1", "hi there", true}, "conversationMessageId"}};
  // respond() answers each of the three reports in the loop, unlike respondOnce(), which covers a
  // single request.
  fake.http.respond("POST", apiUrl("/v1/reports"), json(200, {{"ok", true}}));
  for (const Case& c : cases) {
    std::optional<bool> blocked;
    // Each round has its own dialog, destroyed at the end of the round, so the lookups by class
    // find the controls of the current case.
    ReportDialog dialog(
        people->safety(), room, wren, [&](bool b) { blocked = b; }, c.evidence);
    checkRadio("Spam");
    // The click moves focus into the note, and the typed text goes to whatever has focus. The
    // blanks around it are there to show that the note is trimmed.
    fake.user.click(find(".safety-dialog__note"));
    fake.user.type("  again and again  ");
    fake.user.click(byText("button", "Report and block"));
    EXPECT_EQ(textOf(".safety-dialog__status"), "Submitting report…");
    EXPECT_TRUE(disabled(".safety-dialog__danger")) << "no second report from one dialog";
    settle();
    // Fails both when the callback did not run and when it ran with false. ASSERT stops the test
    // here, so the lines below do not read the body of a request that may not exist.
    ASSERT_EQ(blocked, true) << c.what;
    Json body = bodyOf(sent("/v1/reports").back());
    EXPECT_EQ(body["accountId"], kWrenId);
    EXPECT_EQ(body["category"], "Spam");
    EXPECT_EQ(body["note"], "again and again");
    EXPECT_EQ(body["block"], true);
    // Both keys are checked in every case, so evidence sent under the wrong name, or under two
    // names, fails.
    EXPECT_EQ(body.contains("messageId"), c.field && std::string(c.field) == "messageId") << c.what;
    EXPECT_EQ(body.contains("conversationMessageId"), c.field && std::string(c.field) == "conversationMessageId");
    if (c.field) EXPECT_EQ(body[c.field], c.evidence->id);
    // The quote is present just when there is evidence, so its absence tells something only in
    // those cases.
    if (c.evidence) EXPECT_FALSE(find(".safety-dialog__message")) << "closed";
  }
}

TEST_F(SafetyDialogsTest, AFailedReportKeepsTheDialogAndSaysWhy) {
  struct Case {
    HttpResponse answer;
    const char* shown;
  };
  const Case cases[] = {
      {json(429, {{"error", "report-rate-limited"}}), "You have reached the report limit for now."},
      {json(410, {{"error", "message-evidence-expired"}}),
       "That message is too old to attach. You can still report the person from their card."},
      {HttpResponse{503, "", ""}, "Your report was not submitted. Check your connection and try again."}};
  for (const Case& c : cases) {
    fake.http.respondOnce("POST", apiUrl("/v1/reports"), c.answer);
    ReportDialog dialog(
        people->safety(), room, wren, [](bool) {}, SafetyEvidence{"m-1", "hello"});
    checkRadio("Harassment");
    fake.user.click(byText("button", "Report only"));
    settle();
    EXPECT_EQ(textOf(".safety-dialog__status"), c.shown);
    EXPECT_FALSE(disabled(".safety-dialog__danger"));
    // After a failure the dialog stays open and its buttons work again, so the user can retry
    // without filling in the form anew.
    EXPECT_TRUE(dialog.isOpen());
  }
}

TEST_F(SafetyDialogsTest, TheNoteCountsAndStopsAt300) {
  ReportDialog dialog(people->safety(), room, wren, [](bool) {});
  EXPECT_EQ(textOf(".safety-dialog__note-count"), "Optional · 0/300");
  fake.user.click(find(".safety-dialog__note"));
  // Ten letters more than allowed: the input handler cuts the value back to 300. Each letter is
  // one byte, so size() below equals the number of code points.
  fake.user.type(std::string(310, 'a'));
  EXPECT_EQ(textOf(".safety-dialog__note-count"), "Optional · 300/300");
  EXPECT_EQ(fake.dom.value(find(".safety-dialog__note")).size(), 300u);
}

TEST_F(SafetyDialogsTest, BlockingSaysWhatHappensAndReportsAFailure) {
  // The one-time answer is used up by the first click, and the second click gets the lasting one:
  // a failure, then a success in the same dialog.
  fake.http.respondOnce("PUT", apiUrl(std::string("/v1/me/blocks/") + kWrenId), HttpResponse{503, "", ""});
  fake.http.respond("PUT", apiUrl(std::string("/v1/me/blocks/") + kWrenId), json(200, {{"ok", true}}));
  int done = 0;
  {
    BlockDialog dialog(people->safety(), room, wren, [&] { ++done; });
    EXPECT_EQ(readiness->state().blockers, (std::vector<std::string>{"moderation-dialog"}));
    EXPECT_EQ(textOf(".safety-dialog__title"), "Block Wren?");
    EXPECT_EQ(fake.dom.activeElement(), byText("button", "Cancel")) << "focus starts on Cancel";
    fake.user.click(byText("button", "Block"));
    // Read before settle(), while the request is still unanswered.
    EXPECT_EQ(textOf(".safety-dialog__danger"), "Blocking…");
    settle();
    EXPECT_EQ(textOf(".safety-dialog__status"), "Could not block this person. Check your connection and try again.");
    EXPECT_EQ(textOf(".safety-dialog__danger"), "Try again");
    // Looked up by class, because the button's text is no longer "Block".
    fake.user.click(find(".safety-dialog__danger"));
    settle();
    // Exactly one call shows that the failed attempt did not run the callback.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(fake.dom.activeElement(), opener) << "focus goes back";
    EXPECT_TRUE(readiness->state().blockers.empty());
  }
}

TEST_F(SafetyDialogsTest, OpeningOneDialogClosesTheOtherAndEscapeClosesTheOpenOne) {
  // The first dialog is closed by the second one's constructor but lives on until the test ends,
  // so its destructor also runs after another dialog took its place.
  BlockDialog first(people->safety(), room, wren, [] {});
  ReportDialog second(people->safety(), room, wren, [](bool) {});
  EXPECT_FALSE(first.isOpen());
  EXPECT_TRUE(second.isOpen());
  EXPECT_EQ(fake.dom.querySelectorAll(kDocumentTarget, ".safety-dialog").size(), 1u);
  fake.user.press("Escape");
  EXPECT_FALSE(second.isOpen());
  // Focus returns to the button in the room and not to the first dialog's Cancel, which holds only
  // if the first dialog gave focus back before the second one remembered it.
  EXPECT_EQ(fake.dom.activeElement(), opener);
}

TEST_F(SafetyDialogsTest, TabStaysInsideTheDialog) {
  BlockDialog dialog(people->safety(), room, wren, [] {});
  NodeId cancel = byText("button", "Cancel"), block = byText("button", "Block");
  // The dialog has two controls and starts on Cancel. Two Tabs go to Block and around to Cancel
  // again; Shift+Tab from Cancel goes around the other way to Block.
  fake.user.press("Tab");
  EXPECT_EQ(fake.dom.activeElement(), block);
  fake.user.press("Tab");
  EXPECT_EQ(fake.dom.activeElement(), cancel);
  fake.user.press("Tab", {.shift = true});
  EXPECT_EQ(fake.dom.activeElement(), block);
}

TEST_F(SafetyDialogsTest, AnOwnerActionSignsTheChallengeBeforeActing) {
  // The message in this answer is what has to be signed; the test follows it through the provider
  // to the signature in the second request.
  fake.http.respond("POST", apiUrl("/v1/moderation/challenge"),
                    json(200, {{"challengeId", "ch-1"}, {"message", "lanternby-moderation-v1:ch-1"}}));
  fake.http.respond("POST", apiUrl("/v1/moderation/action"), json(200, {{"ok", true}}));
  bool done = false;
  OwnerActionDialog dialog(people->safety(), room, wren, {"suspension", [&] { done = true; }, std::nullopt});
  EXPECT_EQ(textOf(".safety-dialog__title"), "Suspend Wren from Lanternby?");
  EXPECT_EQ(fake.dom.activeElement(), find(".safety-dialog__choice input")) << "focus on the first duration";
  // No reason is chosen yet, so this click stops at the form check. That the order below lists one
  // challenge shows nothing was sent for it.
  fake.user.click(find(".safety-dialog__danger"));
  EXPECT_EQ(textOf(".safety-dialog__status"), "Choose a reason for this action.");
  checkRadio("Spam");
  fake.user.click(find(".safety-dialog__danger"));
  EXPECT_EQ(textOf(".safety-dialog__danger"), "Verifying…");
  settle();
  EXPECT_TRUE(done);
  const auto& requests = fake.http.requests();
  std::vector<std::string> order;
  for (const HttpRequest& request : requests)
    if (request.url.find("/v1/moderation/") != std::string::npos)
      order.push_back(request.url.substr(std::string(kApiBase).size()));
  EXPECT_EQ(order, (std::vector<std::string>{"/v1/moderation/challenge", "/v1/moderation/action"}));
  // The details of the action travel with the challenge request; the second request is read below
  // for the challenge id and the signature.
  Json action = bodyOf(sent("/v1/moderation/challenge").front());
  EXPECT_EQ(action["kind"], "suspension");
  // The test touches no duration, so this value comes from the radio that the dialog checks by
  // itself.
  EXPECT_EQ(action["duration"], "24h") << "the default duration";
  EXPECT_EQ(action["reason"], "Spam");
  EXPECT_FALSE(action.contains("fields"));
  EXPECT_EQ(provider->signedMessages, (std::vector<std::string>{"lanternby-moderation-v1:ch-1"}));
  Json proof = bodyOf(sent("/v1/moderation/action").front());
  EXPECT_EQ(proof["challengeId"], "ch-1");
  EXPECT_EQ(proof["signature"], "signature-of-lanternby-moderation-v1:ch-1");
}

TEST_F(SafetyDialogsTest, AProfileResetSendsTheDetailsInTheOrderChecked) {
  fake.http.respond("POST", apiUrl("/v1/moderation/challenge"), json(200, {{"challengeId", "ch-2"}, {"message", "m"}}));
  fake.http.respond("POST", apiUrl("/v1/moderation/action"), json(200, {{"ok", true}}));
  OwnerActionDialog dialog(people->safety(), room, wren, {"profile-reset", [] {}, std::nullopt});
  // The reason comes first because confirm() asks for it before it looks at the details.
  checkRadio("Other");
  fake.user.click(find(".safety-dialog__danger"));
  EXPECT_EQ(textOf(".safety-dialog__status"), "Choose at least one detail to clear.");
  checkRadio("Social links");
  checkRadio("Display name");
  checkRadio("Location");
  checkRadio("Display name");  // unchecked again
  fake.user.click(find(".safety-dialog__danger"));
  settle();
  Json action = bodyOf(sent("/v1/moderation/challenge").front());
  // Social links stand last in the form but were checked first, so this order can come only from
  // the order of the clicks. The display name was checked and unchecked and is gone.
  EXPECT_EQ(action["fields"], (Json::array({"links", "location"})));
  EXPECT_FALSE(action.contains("duration"));
}

TEST_F(SafetyDialogsTest, AFailedChallengeSendsNothingElseAndSaysWhy) {
  struct Case {
    HttpResponse answer;
    const char* shown;
  };
  const Case cases[] = {
      {json(429, {{"error", "owner-rate-limited"}}),
       "Too many moderation actions were attempted. Wait a moment and try again."},
      {json(410, {{"error", "message-evidence-expired"}}),
       "That message is too old to attach. Open the person’s card and try again."},
      {HttpResponse{500, "", ""}, "The action was not applied. Check your connection and try again."}};
  for (const Case& c : cases) {
    fake.http.respondOnce("POST", apiUrl("/v1/moderation/challenge"), c.answer);
    OwnerActionDialog dialog(people->safety(), room, wren,
                             {"room-removal", [] {}, SafetyEvidence{"m-9", "rude words"}});
    checkRadio("Harassment");
    fake.user.click(find(".safety-dialog__danger"));
    settle();
    EXPECT_EQ(textOf(".safety-dialog__status"), c.shown);
    EXPECT_EQ(textOf(".safety-dialog__danger"), "Try again");
    // back() is the request of the current round, since earlier rounds left theirs in the list.
    EXPECT_EQ(bodyOf(sent("/v1/moderation/challenge").back())["messageId"], "m-9");
  }
  // After three refused challenges no action was posted and nothing was signed, so the sequence
  // stops at its first step.
  EXPECT_TRUE(sent("/v1/moderation/action").empty());
  EXPECT_TRUE(provider->signedMessages.empty());
}

TEST_F(SafetyDialogsTest, ABanFromAMessageCarriesTheMessage) {
  fake.http.respond("POST", apiUrl("/v1/moderation/challenge"), json(200, {{"challengeId", "ch-3"}, {"message", "b"}}));
  // Here the challenge succeeds and the ban itself is refused once, so the error comes from the
  // last step and the retry then gets through.
  fake.http.respondOnce("POST", apiUrl("/v1/moderation/ban"), json(410, {{"error", "message-evidence-expired"}}));
  fake.http.respond("POST", apiUrl("/v1/moderation/ban"), json(200, {{"ok", true}}));
  bool done = false;
  BanDialog dialog(
      people->safety(), room, wren, [&] { done = true; }, SafetyEvidence{"m-7", "spam spam"});
  EXPECT_EQ(fake.dom.activeElement(), byText("button", "Cancel"));
  EXPECT_EQ(textOf(".safety-dialog__message"), "spam spam");
  fake.user.click(byText("button", "Ban permanently"));
  settle();
  EXPECT_EQ(textOf(".safety-dialog__status"),
            "That message is too old to attach. Open the person’s card to ban them directly.");
  fake.user.click(byText("button", "Try again"));
  settle();
  EXPECT_TRUE(done);
  // Comparing the whole object also shows that a ban sends no reason, note or kind.
  EXPECT_EQ(bodyOf(sent("/v1/moderation/challenge").back()), (Json{{"accountId", kWrenId}, {"messageId", "m-7"}}));
}

TEST_F(SafetyDialogsTest, ADialogLeavesNothingBehind) {
  // Collecting first keeps leftovers of the fixture out of the starting counts; the same is done
  // again before the comparison.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount(), listeners = fake.dom.listenerCount(),
              timers = fake.loop.pendingTimers();
  {
    // The dialog goes out of scope without close() or settle(), so destruction alone has to give
    // back its nodes, listeners, timers and update blocker.
    OwnerActionDialog dialog(people->safety(), room, wren, {"message-mute", [] {}, std::nullopt});
    fake.user.type("x");
  }
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_TRUE(readiness->state().blockers.empty());
}

}  // namespace
}  // namespace lanternby
