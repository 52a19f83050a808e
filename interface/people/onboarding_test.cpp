// Onboarding on the fake DOM: the greeting, the example people's cards, the three steps and
// finishing, driven by keys, clicks and time as a person would.
#include "onboarding.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::testing {
namespace {

// Holds one screen on a fake page together with what the screen handed over on completion. Members
// are destroyed in reverse order, so the screen goes before the fake platform it keeps a reference
// to; keep `fake` declared first.
class OnboardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.page.setLocation("http://127.0.0.1:8787/");
    stage = fake.dom.createElement("main");
    fake.dom.appendChild(fake.dom.body(), stage);
  }
  // The completion callback stores nothing: it appends the draft to `results` and keeps the answer
  // function in `pending`, so a test decides when and how the save ends. A later completion
  // replaces `pending`, while `results` keeps growing.
  void show(LocalIdentity identity = {"id-1", "Wren"}) {
    screen = std::make_unique<Onboarding>(fake.platform(), stage, identity,
                                          [this](OnboardingResult result, OnboardingStored stored) {
                                            results.push_back(std::move(result));
                                            pending = std::move(stored);
                                          });
  }
  NodeId q(std::string_view selector) { return fake.dom.querySelector(kDocumentTarget, selector); }
  std::string text(std::string_view selector) { return fake.dom.textContent(q(selector)); }
  bool has(std::string_view selector, std::string_view name) { return fake.dom.hasClass(q(selector), name); }
  // Presence of the attribute is what counts, as for a boolean attribute in HTML; its value is not
  // looked at.
  bool disabled(std::string_view selector) { return fake.dom.getAttribute(q(selector), "disabled").has_value(); }
  // Past the greeting, a name typed and continued, the photo step continued.
  void toPlaceStep(std::string_view name = "Fen") {
    // A key press ends the greeting at once, and Shift does so without putting a character into
    // the name.
    fake.user.press("Shift");
    fake.user.typeInto(q(".onboarding-name__input"), name);
    fake.user.press("Enter");
    fake.user.click(q(".onboarding-photo__continue"));
    // The city field takes focus from a timer, so a bare type() right after this helper relies on
    // these 80 ms having passed.
    fake.loop.advance(kStepFocusMs);
  }

  FakePlatform fake;
  NodeId stage = 0;
  std::unique_ptr<Onboarding> screen;
  std::vector<OnboardingResult> results;
  OnboardingStored pending;
};

TEST_F(OnboardingTest, TheGreetingEndsAfterItsTimeThenThePeopleArriveAndQuillIsPreviewed) {
  show();
  EXPECT_TRUE(has(".onboarding", "onboarding--welcoming"));
  EXPECT_EQ(text(".onboarding-welcome"), "Welcome.");
  // Checks both sides of the limit: at 2079 ms the greeting still stands, and one more millisecond
  // ends it.
  fake.loop.advance(kGreetingMs - 1);
  EXPECT_TRUE(has(".onboarding", "onboarding--welcoming"));
  EXPECT_FALSE(has(".onboarding", "onboarding--arrived"));
  fake.loop.advance(1);
  EXPECT_FALSE(has(".onboarding", "onboarding--welcoming"));
  EXPECT_TRUE(has(".onboarding", "onboarding--arrived"));
  EXPECT_EQ(fake.dom.activeElement(), q(".onboarding-name__input")) << "the name field is ready to type in";

  // The preview wait starts on arrival, so the card is open by 2080 + 850 = 2930 ms after show()
  // and closed again 3600 ms later, at 6530 ms.
  fake.loop.advance(kPreviewDelayMs);
  EXPECT_TRUE(has(".onboarding-person--quill", "onboarding-person--open"));
  // An open card shows in three places that have to agree: the class on the person, no `hidden` on
  // the card, and `aria-expanded` on the avatar.
  EXPECT_FALSE(fake.dom.getAttribute(q("#onboarding-person-quill"), "hidden"));
  EXPECT_EQ(fake.dom.getAttribute(q(".onboarding-person--quill .onboarding-person__avatar"), "aria-expanded"), "true");
  fake.loop.advance(kPreviewOpenMs);
  EXPECT_FALSE(has(".onboarding-person--quill", "onboarding-person--open"));
  EXPECT_TRUE(fake.dom.getAttribute(q("#onboarding-person-quill"), "hidden"));
}

TEST_F(OnboardingTest, AKeyOrPointerPressEndsTheGreetingAtOnce) {
  for (bool key : {true, false}) {
    show();
    if (key) {
      fake.user.press("a");
    } else {
      fake.user.pointerDown(q(".onboarding__world"));
    }
    EXPECT_FALSE(has(".onboarding", "onboarding--welcoming")) << (key ? "key" : "pointer");
    EXPECT_TRUE(has(".onboarding", "onboarding--arrived"));
    // Without this, show() would construct the next screen before the assignment destroyed the old
    // one, and both would be on the stage for a moment.
    screen.reset();
  }
}

TEST_F(OnboardingTest, WithReducedMotionThereIsNoGreetingAndThePreviewComesSooner) {
  // Has to be set before show(), because whether to greet is already settled when the constructor
  // returns.
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  show();
  EXPECT_FALSE(has(".onboarding", "onboarding--welcoming"));
  EXPECT_TRUE(has(".onboarding", "onboarding--arrived"));
  // With no greeting to wait for, 240 ms after show() is enough, against 2930 ms with full motion.
  fake.loop.advance(kPreviewDelayReducedMs);
  EXPECT_TRUE(has(".onboarding-person--quill", "onboarding-person--open"));
}

TEST_F(OnboardingTest, PointingAtAPersonOpensOnlyTheirCardAndLeavingClosesItSoonAfter) {
  fake.page.setMedia("(prefers-reduced-motion: reduce)", true);
  show();
  fake.user.hover(q(".onboarding-person--heron .onboarding-person__avatar"));
  EXPECT_TRUE(has(".onboarding-person--heron", "onboarding-person--open"));
  EXPECT_EQ(text("#onboarding-person-heron .onboarding-person__activity"), "Reading The Odyssey");
  EXPECT_EQ(fake.dom.getAttribute(q("#onboarding-person-heron .onboarding-person__origin"), "aria-label"),
            "From Ireland");
  fake.loop.advance(kPreviewDelayReducedMs + kPreviewOpenMs);
  EXPECT_FALSE(has(".onboarding-person--quill", "onboarding-person--open")) << "pointing cancels the preview";

  // No time passes between this hover and the checks: opening one card closes the other at once,
  // while leaving for empty space goes through the close delay.
  fake.user.hover(q(".onboarding-person--birch .onboarding-person__avatar"));
  EXPECT_TRUE(has(".onboarding-person--birch", "onboarding-person--open"));
  EXPECT_FALSE(has(".onboarding-person--heron", "onboarding-person--open"));
  // The panel belongs to no person, so moving there starts the 180 ms delay: still open at 179 ms,
  // closed at 180 ms.
  fake.user.hover(q(".onboarding__panel"));
  fake.loop.advance(kCardCloseMs - 1);
  EXPECT_TRUE(has(".onboarding-person--birch", "onboarding-person--open"));
  fake.loop.advance(1);
  EXPECT_FALSE(has(".onboarding-person--birch", "onboarding-person--open"));
}

TEST_F(OnboardingTest, TheNameNeedsTwoCharactersAndIsStoredTidy) {
  show();
  fake.user.press("Shift");
  NodeId input = q(".onboarding-name__input");
  fake.user.typeInto(input, "W");
  EXPECT_TRUE(disabled(".onboarding-name__continue"));
  EXPECT_FALSE(has(".onboarding-name__entry", "onboarding-name__entry--ready"));
  // The disabled button does not stop Enter in the field. That path makes its own length check,
  // shows the error, stays on step 0 and leaves focus where it was.
  fake.user.press("Enter");
  EXPECT_EQ(text(".onboarding-name__error"), kNameTooShortText);
  EXPECT_EQ(screen->stepForTesting(), Onboarding::kName);
  EXPECT_EQ(fake.dom.activeElement(), input);

  fake.dom.setValue(input, "");
  // Outer spaces are dropped and the inner run of three becomes one, so 14 typed characters are
  // stored as the 8 of "Mary Ann". The initials "MA" then come from its two words.
  fake.user.typeInto(input, "  Mary   Ann  ");
  EXPECT_FALSE(disabled(".onboarding-name__continue"));
  EXPECT_EQ(text(".onboarding-name__error"), "") << "a long enough name clears the error";
  fake.user.click(q(".onboarding-name__continue"));
  EXPECT_EQ(screen->stepForTesting(), Onboarding::kPhoto);
  EXPECT_EQ(screen->draftForTesting().name, "Mary Ann");
  EXPECT_EQ(text(".onboarding__progress-label"), "2 of 3");
  EXPECT_TRUE(has(".onboarding", "onboarding--photo"));
  EXPECT_EQ(text(".onboarding__avatar"), "MA") << "initials stand in for a photo";
  EXPECT_EQ(text(".onboarding-photo__continue"), "Continue with initials→");
}

TEST_F(OnboardingTest, GoingBackKeepsThePlaceAndThePhotoOfTheDraft) {
  // The third value is the identity's photo, which the draft starts with; no step here chooses
  // one.
  show({"id-1", "Wren", std::string("https://example.test/a.jpg"), std::nullopt, std::nullopt, false});
  toPlaceStep();
  EXPECT_EQ(fake.dom.activeElement(), q(".onboarding-place__fields input")) << "the city field has focus";
  fake.user.type("  Lyon ");
  fake.dom.setValue(q(".onboarding-place__fields select"), "fr");
  // Setting a value from code fires no event, as in a browser, so the change that a person's
  // choice would cause is sent by hand.
  fake.dom.dispatchCustomEvent(q(".onboarding-place__fields select"), "change", "null");
  EXPECT_FALSE(has(".onboarding-place__fields select", "onboarding-place__input--empty"));
  // Step content is rebuilt on each step, so the fields seen on return can only be filled from the
  // draft. Going back must therefore save the city and country too, not just continuing; "  Lyon "
  // comes back trimmed as "Lyon".
  fake.user.click(q(".onboarding-place__back"));
  fake.user.click(q(".onboarding-step__back"));
  EXPECT_EQ(screen->stepForTesting(), Onboarding::kName);
  EXPECT_EQ(fake.dom.value(q(".onboarding-name__input")), "Fen");
  fake.user.click(q(".onboarding-name__continue"));
  EXPECT_TRUE(fake.dom.querySelector(q(".onboarding__avatar"), "img")) << "the photo is kept";
  // The offer to use initials appears while the draft has a photo, and is gone once there is none.
  EXPECT_TRUE(q(".onboarding-photo__initials"));
  fake.user.click(q(".onboarding-photo__continue"));
  EXPECT_EQ(fake.dom.value(q(".onboarding-place__fields input")), "Lyon");
  EXPECT_EQ(fake.dom.value(q(".onboarding-place__fields select")), "fr");
  const OnboardingDraft& draft = screen->draftForTesting();
  EXPECT_EQ(draft.place, "Lyon");
  EXPECT_EQ(draft.origin, "fr");
  EXPECT_EQ(draft.avatarUrl, "https://example.test/a.jpg");
}

TEST_F(OnboardingTest, UsingInitialsInsteadRemovesThePhoto) {
  show({"id-1", "Wren", std::string("https://example.test/a.jpg"), std::nullopt, std::nullopt, false});
  fake.user.press("Shift");
  fake.user.typeInto(q(".onboarding-name__input"), "Fen Moor");
  fake.user.press("Enter");
  // Takes effect on the draft immediately, without continuing: the avatar turns to "FM" and the
  // button that was clicked disappears.
  fake.user.click(q(".onboarding-photo__initials"));
  EXPECT_FALSE(screen->draftForTesting().avatarUrl);
  EXPECT_EQ(text(".onboarding__avatar"), "FM");
  EXPECT_FALSE(q(".onboarding-photo__initials"));
}

TEST_F(OnboardingTest, FinishingRunsOnceAndAFailureKeepsEverythingForAnotherTry) {
  show();
  toPlaceStep();
  fake.user.type("Porto");
  fake.user.press("Enter");
  // `pending` has not been called yet, so the first finish is still under way, and neither this
  // Enter nor the click after it may hand over a second result.
  fake.user.press("Enter");
  fake.user.click(q(".onboarding-place__enter"));
  ASSERT_EQ(results.size(), 1u) << "Enter twice finishes once";
  EXPECT_EQ(results[0].name, "Fen");
  EXPECT_EQ(results[0].place, "Porto");
  // The untouched country select becomes an absent value in the result, not an empty string.
  EXPECT_FALSE(results[0].origin) << "an empty country is left out";
  EXPECT_TRUE(has(".onboarding", "onboarding--submitting"));
  EXPECT_EQ(fake.dom.getAttribute(q(".onboarding__body"), "aria-busy"), "true");
  EXPECT_TRUE(disabled(".onboarding-place__fields input"));
  EXPECT_TRUE(disabled(".onboarding-place__back"));

  // An error answer unlocks the same step with its fields still filled. The person sees the fixed
  // sentence, not the error code.
  pending(makeError("request-failed-503"));
  EXPECT_EQ(text(".onboarding-place__error"), kFinishFailedText);
  EXPECT_FALSE(has(".onboarding", "onboarding--submitting"));
  EXPECT_FALSE(disabled(".onboarding-place__fields input"));
  EXPECT_EQ(fake.dom.value(q(".onboarding-place__fields input")), "Porto");

  // The old error is cleared as the new try starts, before any answer. This try has also replaced
  // `pending`, so the next call answers the second request.
  fake.user.click(q(".onboarding-place__enter"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(text(".onboarding-place__error"), "");
  // An empty answer means the profile was stored, and the screen then marks itself as leaving.
  pending({});
  EXPECT_TRUE(has(".onboarding", "onboarding--leaving"));
}

TEST_F(OnboardingTest, AnAnswerAfterDestructionIsIgnoredAndNothingIsLeftBehind) {
  // Collecting first keeps unreferenced nodes out of the starting count, so the comparison at the
  // end measures only what the screen added.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  std::size_t listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();
  show();
  toPlaceStep();
  // An open card and an unanswered finish leave work in progress at the moment the screen is
  // destroyed.
  fake.user.hover(q(".onboarding-person--linden .onboarding-person__avatar"));
  fake.user.click(q(".onboarding-place__enter"));
  screen.reset();
  // The answer function lives in the fixture and outlives the screen, so a late reply must find
  // the screen gone and do nothing. Zero invalid handle uses shows that it touched no released
  // node.
  pending({});
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace
}  // namespace lanternby::testing
