/*
 * Exercises the audio fake through a complete fake platform, checking position, flags, recorded
 * calls and events together. The fixture attaches one audio element to the body and logs five
 * event types in the order they arrive. Since events and play results travel as loop tasks, a test
 * has to run tasks or advance the clock before it looks at them.
 */
#include "fake_media.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace lanternby {
namespace {

struct AudioFixture {
  FakePlatform fake;
  // Its initializer uses the platform above, so the two members must keep this order.
  NodeId audio = fake.dom.createElement("audio");
  std::vector<std::string> events;

  AudioFixture() {
    fake.dom.appendChild(fake.dom.body(), audio);
    // The listeners capture this, so a fixture has to stay where it was built.
    for (const char* type : {"play", "pause", "seeked", "emptied", "loadedmetadata"})
      fake.dom.addListener(audio, type, [this](DomEvent& event) { events.push_back(event.type); });
  }
  // Holds the registration until the posted tasks have run, since dropping it sooner would discard
  // the result. An empty return means the callback was never called. The clock does not move.
  std::optional<PlayOutcome> play() {
    std::optional<PlayOutcome> outcome;
    Registration kept = fake.media.play(audio, [&](PlayOutcome o) { outcome = o; });
    fake.loop.runTasks();
    return outcome;
  }
};

TEST(FakeMedia, PlaybackFollowsTheClockAndWrapsWhenLooping) {
  AudioFixture f;
  f.fake.media.loadMetadata(f.audio, 10);
  EXPECT_EQ(f.play(), PlayOutcome::Playing);
  EXPECT_FALSE(f.fake.media.paused(f.audio));
  f.fake.loop.advance(4000);
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.audio), 4);

  f.fake.media.setLoop(f.audio, true);
  // 4 seconds plus 7.5 is 11.5, which wraps at 10 to 1.5.
  f.fake.loop.advance(7500);
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.audio), 1.5);

  f.fake.media.setLoop(f.audio, false);
  // Switching looping off kept the position at 1.5; 20 seconds more would be 21.5, so it is held
  // at the duration.
  f.fake.loop.advance(20000);
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.audio), 10);  // stops at the end without a loop

  // The element was never paused, so seeking back from the end resumes without a second "play" in
  // the log.
  EXPECT_TRUE(f.fake.media.setCurrentTime(f.audio, 3));
  EXPECT_TRUE(f.fake.media.seeking(f.audio));
  f.fake.loop.runTasks();
  EXPECT_FALSE(f.fake.media.seeking(f.audio));
  EXPECT_EQ(f.events, (std::vector<std::string>{"loadedmetadata", "play", "seeked"}));
}

TEST(FakeMedia, PausesAndLoadsAnnounceThemselvesAndAreRecorded) {
  AudioFixture f;
  f.fake.media.loadMetadata(f.audio, 10);
  f.play();
  f.fake.loop.advance(2000);
  f.fake.media.externalPause(f.audio);  // a media key: not one of the code's calls
  f.fake.loop.advance(2000);
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.audio), 2);  // a paused element does not move
  f.play();
  f.fake.media.pause(f.audio);
  // Called before any task has run, with the element already paused by the line above, so it adds
  // only "emptied" and no second "pause".
  f.fake.media.load(f.audio);
  f.fake.loop.runTasks();
  EXPECT_EQ(f.fake.media.calls(f.audio), (std::vector<std::string>{"play", "play", "pause", "load"}));
  EXPECT_EQ(f.events, (std::vector<std::string>{"loadedmetadata", "play", "pause", "play", "pause", "emptied"}));
  EXPECT_TRUE(std::isnan(f.fake.media.duration(f.audio)));
  EXPECT_EQ(f.fake.media.readyState(f.audio), 0);
  EXPECT_DOUBLE_EQ(f.fake.media.currentTime(f.audio), 0);
}

TEST(FakeMedia, RefusedAndFailedPlaysLeaveTheElementPaused) {
  AudioFixture f;
  f.fake.media.setAutoplayAllowed(false);
  EXPECT_EQ(f.play(), PlayOutcome::Refused);
  EXPECT_TRUE(f.fake.media.paused(f.audio));
  // Has to be allowed again first, because refusal outranks failure and would hide the outcome
  // tested next.
  f.fake.media.setAutoplayAllowed(true);
  f.fake.media.failPlays(true);
  EXPECT_EQ(f.play(), PlayOutcome::Failed);
  EXPECT_TRUE(f.fake.media.paused(f.audio));
  EXPECT_TRUE(f.events.empty());
}

TEST(FakeMedia, EndingThePlayRegistrationDropsItsCallback) {
  AudioFixture f;
  bool called = false;
  { Registration dropped = f.fake.media.play(f.audio, [&](PlayOutcome) { called = true; }); }
  // The result task still runs, but finds its entry gone and calls nothing.
  f.fake.loop.runTasks();
  EXPECT_FALSE(called);
  EXPECT_EQ(f.fake.media.pendingPlays(), 0);
  EXPECT_FALSE(f.fake.media.paused(f.audio));  // the playback itself went ahead
}

TEST(FakeMedia, VolumeIsClampedAndSeeksCanBeRefused) {
  AudioFixture f;
  // Pairs of written and expected values: in range, below, above and not a number.
  for (auto [written, read] : std::vector<std::pair<double, double>>{{0.4, 0.4}, {-1, 0}, {3, 1}, {NAN, 0}}) {
    f.fake.media.setVolume(f.audio, written);
    EXPECT_DOUBLE_EQ(f.fake.media.volume(f.audio), read) << written;
  }
  f.fake.media.refuseSeeks(true);
  EXPECT_FALSE(f.fake.media.setCurrentTime(f.audio, 1));
}

}  // namespace
}  // namespace lanternby
