/*
 * Runs the player on a fake clock, DOM and media, to check the repeat gap, the effect of the
 * preferences, and that elements and listeners are gone afterwards. Made stands in as the element
 * factory where a test needs the element itself.
 */
#include "sound_player.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::sound {
namespace {

// Every audio element the player makes, in order.
struct Made {
  explicit Made(FakeDom& dom) : dom(dom) {}
  // The factory refers to this object, so Made has to be declared before the player that uses it.
  SoundPlayer::AudioFactory factory() {
    return [this] {
      NodeId element = dom.createElement("audio");
      elements.push_back(element);
      return element;
    };
  }
  FakeDom& dom;
  std::vector<NodeId> elements;
};

TEST(SoundPlayer, TheSameSoundWithin240MsPlaysOnceAndSoundsOverlap) {
  FakePlatform fake;
  SoundPlayer player(fake.platform());
  EXPECT_TRUE(player.play(Cue::Message));
  fake.loop.advance(200);
  EXPECT_FALSE(player.play(Cue::Message));
  EXPECT_TRUE(player.play(Cue::Settle));  // another sound is not held back
  fake.loop.advance(50);
  // The refused try at 200 ms did not restart the gap; had it done so, only 50 ms would have
  // passed.
  EXPECT_TRUE(player.play(Cue::Message));  // 250 ms after the first
  EXPECT_EQ(player.playing(), 3u);
}

TEST(SoundPlayer, PreferencesDecideWhetherAndHowLoud) {
  FakePlatform fake;
  Made made(fake.dom);
  SoundPlayer player(fake.platform(), made.factory());
  setSoundsVolume(fake.storage, 0.5);
  setCueLevel(fake.storage, Cue::ForYou, 0.5);
  ASSERT_TRUE(player.play(Cue::ForYou));
  NodeId element = made.elements.back();
  EXPECT_DOUBLE_EQ(fake.media.volume(element), 0.44 * 0.5 * 0.5);
  EXPECT_EQ(fake.dom.getAttribute(element, "src"), "/sounds/for-you.mp3");

  setSoundsEnabled(fake.storage, false);
  // Past the gap, so that the refusal below can only come from the switch. That refusal records no
  // start, which lets the forced play follow at once.
  fake.loop.advance(300);
  EXPECT_FALSE(player.play(Cue::ForYou));
  EXPECT_TRUE(player.play(Cue::ForYou, true));  // a preview plays anyway
  setSoundsEnabled(fake.storage, true);
  setCueEnabled(fake.storage, Cue::Settle, false);
  EXPECT_FALSE(player.play(Cue::Settle));
}

TEST(SoundPlayer, AFinishedOrRefusedSoundIsLetGoAndDestroyStopsTheRest) {
  FakePlatform fake;
  std::size_t before = (fake.dom.collectGarbage(), fake.dom.liveNodeCount());
  Made made(fake.dom);
  {
    SoundPlayer player(fake.platform(), made.factory());
    fake.media.setAutoplayAllowed(false);
    player.play(Cue::Message);
    fake.loop.runTasks();
    EXPECT_EQ(player.playing(), 0u);  // refused: gone
    fake.media.setAutoplayAllowed(true);
    // A different cue, because the refused Message still counts for its own repeat gap.
    player.play(Cue::Settle);
    NodeId settle = made.elements.back();
    fake.loop.runTasks();
    EXPECT_EQ(player.playing(), 1u);
    fake.dom.dispatch(settle, DomEvent{.type = "ended"});
    EXPECT_EQ(player.playing(), 0u);
    fake.loop.advance(300);
    // Left playing on purpose, so that the destructor has something to stop.
    player.play(Cue::Settle);
    fake.loop.runTasks();
    EXPECT_EQ(player.playing(), 1u);
  }
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), before);
  EXPECT_EQ(fake.dom.listenerCount(), 0u);
}

}  // namespace
}  // namespace lanternby::sound
