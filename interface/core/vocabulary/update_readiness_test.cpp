/*
 * Follows holds from creation to release and checks the three places where the state shows:
 * state(), the root attribute and the window event. The fixture builds the registry on a fake DOM,
 * through which the tests read the attribute and count listeners. The last test builds its own
 * registry so that it can end before a hold does.
 */
#include "update_readiness.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_dom.h"

namespace lanternby {
namespace {

class UpdateReadinessTest : public ::testing::Test {
 protected:
  std::optional<std::string> rootAttribute() { return dom.getAttribute(dom.documentElement(), kUpdatePromptAttribute); }

  FakeDom dom;
  // Declared after `dom` because it keeps a reference to it; members are destroyed in reverse
  // order, so the registry goes first.
  UpdateReadiness readiness{dom};
};

TEST_F(UpdateReadinessTest, TwoHoldsOfOneNameDeferUntilBothAreReleased) {
  Registration first = readiness.holdUpdateBlocker(update_blocker::kRoomDialog);
  Registration second = readiness.holdUpdateBlocker(update_blocker::kRoomDialog);
  EXPECT_EQ(rootAttribute(), "deferred");

  // The count for the name drops from 2 to 1, so the prompt stays deferred.
  first.reset();
  EXPECT_EQ(rootAttribute(), "deferred");
  first.reset();  // a release works once: it does not release the other hold
  EXPECT_EQ(rootAttribute(), "deferred");
  EXPECT_EQ(readiness.state(), (UpdateReadinessState{false, {"room-dialog"}}));

  second.reset();
  EXPECT_EQ(rootAttribute(), "ready");
  EXPECT_EQ(readiness.state(), (UpdateReadinessState{true, {}}));
}

TEST_F(UpdateReadinessTest, DestroyingAHoldReleasesIt) {
  {
    // The inner block ends the registration without a reset(), so its destructor must do the
    // release.
    Registration hold = readiness.holdUpdateBlocker(update_blocker::kSettings);
    EXPECT_EQ(rootAttribute(), "deferred");
  }
  EXPECT_EQ(rootAttribute(), "ready");
}

TEST_F(UpdateReadinessTest, WatchersGetTheStateAtOnceAndEveryChangeThroughTheWindowEvent) {
  Registration card = readiness.holdUpdateBlocker(update_blocker::kPersonCard);
  // The listener writes into this vector by reference, so it is declared before the registration
  // and outlives it.
  std::vector<UpdateReadinessState> seen;
  Registration watch = readiness.watchUpdateReadiness([&](const UpdateReadinessState& s) { seen.push_back(s); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (UpdateReadinessState{false, {"person-card"}}));

  // Anyone in the window can follow the event too.
  std::vector<std::string> details;
  Registration raw =
      dom.listen(kWindowTarget, kUpdateReadinessEvent, [&](DomEvent& event) { details.push_back(event.detailJson); });

  Registration composer = readiness.holdUpdateBlocker(update_blocker::kRoomComposer);
  card.reset();
  composer.reset();
  // One immediate call plus three changes: the composer's hold, the card's release and the
  // composer's release.
  ASSERT_EQ(seen.size(), 4u);
  // The names come in alphabetical order, which here is also the order in which they were held.
  EXPECT_EQ(seen[1], (UpdateReadinessState{false, {"person-card", "room-composer"}}));
  EXPECT_EQ(seen[2], (UpdateReadinessState{false, {"room-composer"}}));
  EXPECT_EQ(seen[3], (UpdateReadinessState{true, {}}));
  // The keys are sorted by the JSON library, so "blockers" comes before "ready" although the code
  // lists them the other way round.
  EXPECT_EQ(details.back(), R"({"blockers":[],"ready":true})");

  watch.reset();
  // This hold does change the state, so the unchanged size of `seen` shows that the ended watch no
  // longer receives events.
  Registration later = readiness.holdUpdateBlocker(update_blocker::kOnboarding);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(dom.listenerCount(kWindowTarget, kUpdateReadinessEvent), 1u);  // only `raw` is left
}

TEST_F(UpdateReadinessTest, WatchingSetsTheAttributeEvenBeforeAnyHold) {
  // Constructing the registry leaves the root untouched; the attribute first appears with a hold
  // or a watch.
  EXPECT_FALSE(rootAttribute());
  Registration watch = readiness.watchUpdateReadiness([](const UpdateReadinessState&) {});
  EXPECT_EQ(rootAttribute(), "ready");
}

TEST(UpdateReadiness, AHoldThatOutlivesTheRegistryIsHarmless) {
  FakeDom dom;
  // Declared outside the inner block so that it is still active after the registry is destroyed.
  Registration hold;
  {
    UpdateReadiness readiness(dom);
    hold = readiness.holdUpdateBlocker("settings");
  }
  hold.reset();  // must not reach the gone registry
  // The skipped release leaves the attribute as the hold set it, since no registry remains to
  // write "ready".
  EXPECT_EQ(dom.getAttribute(dom.documentElement(), kUpdatePromptAttribute), "deferred");
}

}  // namespace
}  // namespace lanternby
