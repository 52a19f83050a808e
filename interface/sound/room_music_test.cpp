/*
 * Runs RoomMusic against a fake platform whose clock, media elements, storage and input are under
 * the test's control, so fades, loop points and saves are checked without waiting or sound. The
 * tests share one fixture: open() builds the player, load() gives the active element a duration so
 * that the pending start can settle, and frames() or the loop's advance() moves time to the moment
 * a value is read. Resetting the fixture's pointer stands for leaving the room; the fake storage
 * outlives it, which is how a second open() finds the earlier position.
 */
#include "room_music.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::sound {
namespace {

// Also the key under "positions" in the stored state, so the JSON literal written by hand further
// down has to use the same word.
constexpr char kPlace[] = "vale";
constexpr char kSource[] = "/rooms/vale/loop.mp3";

// The player is declared after the platform and so is destroyed before it. Its destructor still
// writes to storage and removes listeners, which needs a living platform.
struct MusicFixture {
  FakePlatform fake;
  int stateChanges = 0;
  std::unique_ptr<RoomMusic> music;

  void open(double defaultVolume = 0.32) {
    music = std::make_unique<RoomMusic>(fake.platform(), ui::Element(fake.dom, fake.dom.body()), kPlace, kSource,
                                        defaultVolume, [this] { ++stateChanges; });
  }
  // The active element learns its duration and the start settles.
  void load(double duration) {
    fake.media.loadMetadata(music->activeTrack(), duration);
    fake.loop.runTasks();
  }
  double volume() { return fake.media.volume(music->activeTrack()); }
  // Rounds up to whole frames and adds one more, so the last frame falls after the end of a fade
  // of this length and the final volume can be compared exactly.
  void frames(double ms) { fake.loop.runFrames(static_cast<int>(std::ceil(ms / FakeLoop::kFrameIntervalMs)) + 1); }
  MusicState stored() { return loadMusicState(fake.storage, 0.32); }
};

TEST(RoomMusic, AFirstVisitStartsAtTheBeginningAndFadesInToTheDefaultVolume) {
  MusicFixture f;
  f.open();
  f.load(60);
  ASSERT_TRUE(f.music->isPlaying());
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.music->activeTrack()), 0);
  f.frames(RoomMusic::kFirstStartFadeMs / 2);
  EXPECT_GT(f.volume(), 0.1);
  EXPECT_LT(f.volume(), 0.32);
  // A whole fade length on top of the half already run, so the fade is certainly over.
  f.frames(RoomMusic::kFirstStartFadeMs);
  EXPECT_NEAR(f.volume(), 0.32, 1e-9);
  EXPECT_EQ(f.fake.dom.getAttribute(f.music->activeTrack(), "aria-hidden"), "true");
  EXPECT_EQ(f.fake.dom.getAttribute(f.music->activeTrack(), "data-source"), kSource);
  EXPECT_FALSE(f.fake.dom.getAttribute(f.music->inactiveTrack(), "src"));  // the second element holds nothing yet
}

TEST(RoomMusic, LeavingAndComingBackResumesWhereThePlaceWasLeft) {
  MusicFixture f;
  f.open();
  f.load(60);
  f.fake.loop.advance(12000);
  f.music.reset();
  EXPECT_NEAR(f.stored().positions.at(kPlace), 12, 1e-9);

  f.open();
  f.load(60);
  EXPECT_NEAR(f.fake.media.currentTime(f.music->activeTrack()), 12, 1e-9);

  // A position past the end is taken back to one second before it.
  f.music.reset();
  // The track is 60 seconds long, so a stored 400 has to come back as 59.
  f.fake.storage.set(kMusicStateKey, R"({"volume":0.5,"positions":{"vale":400}})");
  f.open();
  f.load(60);
  EXPECT_NEAR(f.fake.media.currentTime(f.music->activeTrack()), 59, 1e-9);
}

TEST(RoomMusic, AStartRefusedByTheAutoplayRulesWaitsForTheFirstPress) {
  MusicFixture f;
  f.fake.media.setAutoplayAllowed(false);
  f.open();
  f.load(60);
  f.fake.loop.advance(3000);  // the boundary check keeps asking, and keeps being refused
  EXPECT_TRUE(f.fake.media.paused(f.music->activeTrack()));

  f.fake.media.setAutoplayAllowed(true);
  f.fake.user.click(f.fake.dom.body());
  f.fake.loop.runTasks();
  EXPECT_FALSE(f.fake.media.paused(f.music->activeTrack()));
  // The opening fade is still ahead after a refused start; it runs once the press has let the
  // element play.
  f.frames(RoomMusic::kFirstStartFadeMs);
  EXPECT_NEAR(f.volume(), 0.32, 1e-9);
}

TEST(RoomMusic, VolumeZeroMutesWithoutForgettingTheVolume) {
  MusicFixture f;
  f.open();
  f.load(60);
  f.frames(RoomMusic::kFirstStartFadeMs);

  f.music->setVolume(0);
  f.frames(RoomMusic::kSliderFadeMs);
  EXPECT_TRUE(f.music->getState().muted);
  EXPECT_DOUBLE_EQ(f.music->getState().volume, 0.32);
  EXPECT_DOUBLE_EQ(f.volume(), 0);
  EXPECT_TRUE(f.fake.media.muted(f.music->activeTrack()));
  // The positions are copied from the stored state itself, so this comparison is really about the
  // volume and the mute.
  EXPECT_EQ(f.stored(), (MusicState{0.32, true, f.stored().positions}));

  f.music->setVolume(0.6);
  f.frames(RoomMusic::kSliderFadeMs);
  EXPECT_FALSE(f.music->getState().muted);
  EXPECT_NEAR(f.volume(), 0.6, 1e-9);
  EXPECT_FALSE(f.fake.media.muted(f.music->activeTrack()));

  f.music->restoreVolume(0.2);  // no fade and no change of mute
  EXPECT_DOUBLE_EQ(f.music->getState().volume, 0.2);
  EXPECT_DOUBLE_EQ(f.stored().volume, 0.2);
  // One change each for setVolume(0), setVolume(0.6) and restoreVolume(0.2).
  EXPECT_EQ(f.stateChanges, 3);
}

TEST(RoomMusic, DuckingUnderTheScreenAndBack) {
  MusicFixture f;
  f.open();
  f.load(60);
  f.frames(RoomMusic::kFirstStartFadeMs);
  f.music->setDucked(true);
  f.frames(RoomMusic::kDuckFadeMs);
  // 0.32 * 0.18 = 0.0576.
  EXPECT_NEAR(f.volume(), 0.32 * RoomMusic::kDuckFactor, 1e-9);
  f.music->setDucked(false);
  f.frames(RoomMusic::kUnduckFadeMs);
  EXPECT_NEAR(f.volume(), 0.32, 1e-9);
}

TEST(RoomMusic, APauseFromOutsideIsUndone) {
  MusicFixture f;
  f.open();
  f.load(60);
  f.fake.media.externalPause(f.music->activeTrack());
  f.fake.loop.runTasks();  // the pause event plays it again at once
  EXPECT_FALSE(f.fake.media.paused(f.music->activeTrack()));
  // One play from the start and one that answers the pause; a third would mean the two events feed
  // each other.
  EXPECT_EQ(f.fake.media.calls(f.music->activeTrack()), (std::vector<std::string>{"play", "play"}));
}

TEST(RoomMusic, TheLoopPointIsAnEqualPowerCrossfadeIntoTheOtherElement) {
  MusicFixture f;
  f.open(0.5);
  f.load(20);
  f.frames(RoomMusic::kFirstStartFadeMs);
  NodeId first = f.music->activeTrack(), second = f.music->inactiveTrack();

  f.fake.loop.advance(12500);  // 7.5 s remain: the second element starts loading
  EXPECT_EQ(f.fake.dom.getAttribute(second, "src"), kSource);
  f.fake.media.loadMetadata(second, 20);

  // Up to the boundary at 19.56 s, checked every 90 ms.
  while (f.fake.media.paused(second)) f.fake.loop.advance(RoomMusic::kBoundaryCheckMs);
  // The boundary is 20 - 0.44 = 19.56 s, but a check every 90 ms notices it slightly late. The
  // second element has to begin at that same overshoot: noticed at 19.60, it starts at 0.04, and
  // the loop keeps its beat.
  double past = f.fake.media.currentTime(first) - (20 - RoomMusic::kCrossfadeLeadSeconds);
  EXPECT_NEAR(f.fake.media.currentTime(second), past, 1e-9);
  bool sawBoth = false;
  // The frame limit lets a crossfade that never finishes fail the test rather than hang it.
  for (int frame = 0; frame < 30 && !f.fake.dom.getAttribute(first, "data-unloaded"); ++frame) {
    f.fake.loop.runFrames(1);
    double a = f.fake.media.volume(first), b = f.fake.media.volume(second);
    // The crossfade may end within this very frame, after which the first element's volume no
    // longer belongs to the pair.
    if (!f.fake.dom.getAttribute(first, "data-unloaded")) {
      // Equal power keeps the sum of the squares at 0.5 * 0.5 = 0.25; halfway through, both stand
      // near 0.354.
      EXPECT_NEAR(a * a + b * b, 0.25, 1e-9) << frame;
    }
    sawBoth |= a > 0.05 && b > 0.05;
  }
  EXPECT_TRUE(sawBoth);
  EXPECT_EQ(f.music->activeTrack(), second);
  EXPECT_NEAR(f.fake.media.volume(second), 0.5, 1e-9);
  EXPECT_TRUE(f.fake.media.paused(first));
  EXPECT_FALSE(f.fake.dom.getAttribute(first, "src"));  // emptied until the next loop point
  f.fake.loop.runTasks();
  EXPECT_FALSE(f.fake.media.paused(second));  // the old element's pause was the player's own
}

TEST(RoomMusic, DestroyingItSavesAndLeavesNothingBehind) {
  MusicFixture f;
  // Counted before open(), so that only what the player added is measured.
  auto listeners = f.fake.dom.listenerCount();
  f.open();
  f.load(60);
  f.fake.loop.advance(3000);
  NodeId track = f.music->activeTrack();
  f.music.reset();
  f.fake.loop.runTasks();
  f.fake.dom.collectGarbage();
  EXPECT_EQ(f.fake.dom.listenerCount(), listeners);
  EXPECT_EQ(f.fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(f.fake.loop.pendingFrames(), 0u);
  EXPECT_TRUE(f.fake.dom.querySelectorAll(kDocumentTarget, "audio").empty());
  // Three seconds is less than kSaveMs, so this position comes from the teardown and not from the
  // regular save.
  EXPECT_NEAR(f.stored().positions.at(kPlace), 3, 1e-9);
  EXPECT_TRUE(f.fake.media.paused(track));
}

}  // namespace
}  // namespace lanternby::sound
