// What the recovery panel says for each phase in a room and in the lobby, and its buttons.
#include "presence_recovery_panel.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

using presence::ConnectivityPhase;
using presence::ConnectivityStatus;

// Each row gives one status and the view expected in either context, where nullopt means that the
// panel stays hidden. The two Unavailable rows differ only in the reason, which changes the detail
// but neither the title nor the actions.
TEST(RecoveryView, ByPhaseAndContext) {
  const std::string interrupted = "Your connection may have been interrupted.";
  struct Case {
    ConnectivityPhase phase;
    std::optional<std::string> reason;
    std::optional<RecoveryView> room, lobby;
  } cases[] = {
      {ConnectivityPhase::Live, {}, std::nullopt, std::nullopt},
      {ConnectivityPhase::Checking, {}, RecoveryView{"Checking who’s here…", "", false}, std::nullopt},
      {ConnectivityPhase::Reconnecting, {}, RecoveryView{"Reconnecting to the room…", "", false}, std::nullopt},
      {ConnectivityPhase::Stale, {}, RecoveryView{"Updating who’s here…", "", false}, std::nullopt},
      {ConnectivityPhase::Unavailable, std::string("timeout"),
       RecoveryView{"Can’t update who’s here", interrupted, true},
       RecoveryView{"Can’t update the room right now", interrupted, true}},
      {ConnectivityPhase::Unavailable, std::string("offline"),
       RecoveryView{"Can’t update who’s here", "You appear to be offline.", true},
       RecoveryView{"Can’t update the room right now", "You appear to be offline.", true}},
  };
  for (const Case& c : cases) {
    // One status serves both contexts, so a difference between the two results can come only from
    // the context.
    ConnectivityStatus status{c.phase, 0, c.reason};
    EXPECT_EQ(recoveryView(RecoveryContext::Room, status), c.room) << presence::connectivityPhaseName(c.phase);
    EXPECT_EQ(recoveryView(RecoveryContext::Lobby, status), c.lobby) << presence::connectivityPhaseName(c.phase);
  }
}

TEST(PresenceRecoveryPanel, OffersTryAgainAndBackAndIsGoneAfterDestroy) {
  FakePlatform fake;
  NodeId container = fake.dom.createElement("div");
  fake.dom.appendChild(fake.dom.body(), container);
  // The callbacks hold these counters by reference, so they are declared before the panel and
  // outlive it.
  int retries = 0, backs = 0;
  auto panel = std::make_unique<PresenceRecoveryPanel>(
      fake.platform(), container,
      PresenceRecoveryPanel::Options{RecoveryContext::Room, [&] { ++retries; }, [&] { ++backs; }});
  // Looked up once and used to the end: the panel changes this section in place and never builds
  // another.
  NodeId root = fake.dom.querySelector(container, ".presence-recovery.presence-recovery--room");
  ASSERT_TRUE(root);
  // The panel is in the page from construction but stays hidden until a status calls for it.
  EXPECT_TRUE(fake.dom.getAttribute(root, "hidden"));

  panel->update({ConnectivityPhase::Unavailable, 3, std::string("timeout")});
  EXPECT_FALSE(fake.dom.getAttribute(root, "hidden"));
  EXPECT_EQ(fake.dom.getAttribute(root, "data-state"), "unavailable");
  // Both buttons carry this class, and the query returns the first in document order, which is
  // "Try again". The back button needs its own modifier class.
  fake.user.click(fake.dom.querySelector(root, ".presence-recovery__action"));
  fake.user.click(fake.dom.querySelector(root, ".presence-recovery__action--quiet"));
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(backs, 1);

  // Called while the panel already shows another view, so the state must be replaced, not just set
  // for the first time.
  panel->incompatible();
  EXPECT_EQ(fake.dom.getAttribute(root, "data-state"), "incompatible");
  // Stale has a title but no actions in a room, so this checks both that the mismatch text gives
  // way and that buttons shown before are hidden again.
  panel->update({ConnectivityPhase::Stale, 0, {}});
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(root, ".presence-recovery__title")), "Updating who’s here…");
  EXPECT_TRUE(fake.dom.getAttribute(fake.dom.querySelector(root, ".presence-recovery__actions"), "hidden"));

  panel->destroy();
  // Unavailable would show the panel in any context, so an update that still acted after destroy
  // would not go unnoticed.
  panel->update({ConnectivityPhase::Unavailable, 0, {}});
  EXPECT_TRUE(fake.dom.childrenOf(container).empty());
  // The click handlers capture the panel, so one left behind would point to a destroyed object.
  EXPECT_EQ(fake.dom.listenerCount(), 0u);
}

}  // namespace
}  // namespace lanternby
