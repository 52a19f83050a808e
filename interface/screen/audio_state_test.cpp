/*
 * Exercises AudioState on its own, through its getter and a recording subscriber. The cases show
 * how silence turns into mute while the last audible volume is kept.
 */
#include "audio_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanternby::screen {
namespace {

TEST(AudioState, StartsAudibleUnlessSilentOrAskedMuted) {
  EXPECT_EQ(AudioState(0.4).get(), (AudioLevels{0.4, false}));
  EXPECT_EQ(AudioState(0).get(), (AudioLevels{1, true}));
  EXPECT_EQ(AudioState(0.7, true).get(), (AudioLevels{0.7, true}));
  // 5 is clamped to 1, not treated as silence.
  EXPECT_EQ(AudioState(5).get(), (AudioLevels{1, false}));
}

TEST(AudioState, VolumeZeroMutesAndKeepsTheVolumeToComeBackTo) {
  AudioState state(0.6);
  state.setVolume(0);
  EXPECT_EQ(state.get(), (AudioLevels{0.6, true}));
  state.setMuted(false);
  EXPECT_EQ(state.get(), (AudioLevels{0.6, false}));
  state.restoreVolume(0);  // not a volume to restore
  EXPECT_EQ(state.get(), (AudioLevels{0.6, false}));
  state.setMuted(true);
  state.restoreVolume(0.3);  // keeps the mute
  EXPECT_EQ(state.get(), (AudioLevels{0.3, true}));
  state.reconcile(0, false);  // a report of silence reads as muted at the last volume
  EXPECT_EQ(state.get(), (AudioLevels{0.3, true}));
  // An audible report replaces volume and mute together, so 0.3 muted becomes 0.9 unmuted.
  state.reconcile(0.9, false);
  EXPECT_EQ(state.get(), (AudioLevels{0.9, false}));
}

TEST(AudioState, SubscribersHearAtOnceAndThenOnlyRealChanges) {
  AudioState state(0.5);
  std::vector<AudioLevels> heard;
  Registration subscription = state.subscribe([&](const AudioLevels& levels) { heard.push_back(levels); });
  // 0.5 is already the level, so nothing is heard; of the two mutes that follow, only the first
  // counts.
  state.setVolume(0.5);
  state.setMuted(true);
  state.setMuted(true);
  subscription.reset();
  // Comes after the subscription has ended, so it must not show in the list.
  state.setMuted(false);
  EXPECT_EQ(heard, (std::vector<AudioLevels>{{0.5, false}, {0.5, true}}));
}

}  // namespace
}  // namespace lanternby::screen
