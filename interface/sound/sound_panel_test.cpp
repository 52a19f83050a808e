/*
 * Drives a SoundPanel on a fake platform much as a person would: drag() sets slider values and
 * dispatches their events, and the button is clicked or hovered. Each test calls create() first,
 * because the music, the player and the panel are built there and not in the fixture's
 * constructor. Outcomes are read from the DOM, from the stored preferences, and from the event
 * names, silence flag and preview count that the callbacks record in the fixture.
 */
#include "sound_panel.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::sound {
namespace {

// A screen's audio as the sound panel sees it.
class TestChannel final : public AudioChannel {
 public:
  AudioLevels audio() const override { return m_levels; }
  // Zero mutes but keeps the last level, and a positive volume also unmutes: from {0.5, unmuted},
  // setVolume(0) gives {0.5, muted}, and setVolume(0.2) then gives {0.2, unmuted}.
  void setVolume(double v) override { change(v > 0 ? AudioLevels{v, false} : AudioLevels{m_levels.volume, true}); }
  void setMuted(bool m) override { change({m_levels.volume, m}); }
  // Unlike setVolume, this leaves the mute as it is and ignores zero and below.
  void restoreVolume(double v) override {
    if (v > 0) change({v, m_levels.muted});
  }
  // Holds one subscriber, which hears the current levels at once; a second call replaces the
  // first.
  Registration subscribeAudio(std::function<void(const AudioLevels&)> s) override {
    m_subscriber = std::move(s);
    m_subscriber(m_levels);
    return Registration([this] { m_subscriber = nullptr; });
  }

 private:
  void change(AudioLevels next) {
    m_levels = next;
    if (m_subscriber) m_subscriber(m_levels);
  }
  AudioLevels m_levels;
  std::function<void(const AudioLevels&)> m_subscriber;
};

class SoundPanelTest : public ::testing::Test {
 protected:
  SoundPanelTest() {
    root = fake.dom.createElement("div");
    fake.dom.appendChild(fake.dom.body(), root);
    button = fake.dom.createElement("button");
    fake.dom.appendChild(root, button);
    // Collecting first keeps dead nodes out of the baseline that the teardown test compares with.
    nodesBefore = (fake.dom.collectGarbage(), fake.dom.liveNodeCount());
    listenersBefore = fake.dom.listenerCount();
  }
  ~SoundPanelTest() override {
    // The panel goes first: it was handed plain pointers to the player and the music, and its
    // callbacks write to events, a member that would otherwise be destroyed before it.
    panel.reset();
    player.reset();
    music.reset();
  }
  void create(bool withMusic = true) {
    if (withMusic)
      music = std::make_unique<RoomMusic>(fake.platform(), ui::Element(fake.dom, root), "vale", "/rooms/vale/loop.mp3",
                                          0.32, [this] {
                                            // The music exists before the panel does, so a change
                                            // reported early finds no panel to sync.
                                            if (panel) panel->sync();
                                          });
    SoundPanelOptions options;
    options.root = root;
    options.soundAnchor = button;
    options.music = music.get();
    options.onSilenceChange = [this](bool silent) { this->silent = silent; };
    options.productActionSink = [this](const ProductEvent& event) { events.push_back(event.event); };
    player = std::make_unique<SoundPlayer>(fake.platform(), [this] {
      // Counts the elements made, so a play turned down by the preferences or the repeat gap does
      // not add to it.
      ++previews;
      return fake.dom.createElement("audio");
    });
    options.player = player.get();
    panel = std::make_unique<SoundPanel>(fake.platform(), std::move(options));
  }
  NodeId range(const char* label) {
    return fake.dom.querySelector(root, std::string(".volume-popover__range[aria-label=\"") + label + "\"]");
  }
  // One input event per position, then a single change event for letting go; with release false
  // the drag stays unfinished.
  void drag(const char* label, std::initializer_list<int> positions, bool release = true) {
    NodeId slider = range(label);
    for (int position : positions) {
      fake.dom.setValue(slider, std::to_string(position));
      fake.dom.dispatch(slider, DomEvent{.type = "input"});
    }
    if (release) fake.dom.dispatch(slider, DomEvent{.type = "change"});
  }
  std::string value(const char* label) { return fake.dom.value(range(label)); }
  // The placeholder tells a missing attribute from an empty one.
  std::string attr(NodeId node, const char* name) { return fake.dom.getAttribute(node, name).value_or("<none>"); }
  void clickButton() { fake.user.click(button); }

  FakePlatform fake;
  NodeId root = 0, button = 0;
  std::size_t nodesBefore = 0, listenersBefore = 0;
  std::unique_ptr<RoomMusic> music;
  std::unique_ptr<SoundPlayer> player;
  std::unique_ptr<SoundPanel> panel;
  int previews = 0;
  std::vector<std::string> events;
  bool silent = false;
};

TEST_F(SoundPanelTest, TheMusicSliderSnapsToTheRoomsDefault) {
  create();
  EXPECT_EQ(value("Music volume"), "57");  // √0.32 on the perceptual scale
  // 55 is 2 away from 57, within kSnapDistance (4), so the level becomes exactly 0.32 and not
  // 0.55² = 0.3025.
  drag("Music volume", {55});
  EXPECT_DOUBLE_EQ(music->getState().volume, 0.32);
  EXPECT_EQ(value("Music volume"), "57");
  EXPECT_EQ(attr(range("Music volume"), "data-at-default"), "true");
  EXPECT_EQ(attr(range("Music volume"), "aria-valuetext"), "57%, default");
  // 62 is 5 away, too far to snap, so the level is 0.62² = 0.3844.
  drag("Music volume", {62});
  EXPECT_DOUBLE_EQ(music->getState().volume, 0.3844);
  EXPECT_EQ(attr(range("Music volume"), "data-at-default"), "false");
  // Remembered for the next visit.
  EXPECT_DOUBLE_EQ(loadMusicState(fake.storage, 0.32).volume, 0.3844);
}

TEST_F(SoundPanelTest, SlidingTheSoundsToZeroMutesThemAndRemembersTheLevel) {
  create();
  // 0.8² = 0.64, the level that must survive the mute below.
  drag("Sounds volume", {80});
  EXPECT_DOUBLE_EQ(readSoundPreferences(fake.storage).volume, 0.64);
  // The drag passes 40 on its way to 0, yet 0.4² = 0.16 must not replace the remembered 0.64.
  drag("Sounds volume", {40, 0});
  SoundPreferences preferences = readSoundPreferences(fake.storage);
  EXPECT_FALSE(preferences.enabled);
  EXPECT_DOUBLE_EQ(preferences.volume, 0.64);
  EXPECT_EQ(value("Sounds volume"), "0");
  EXPECT_EQ(attr(range("Sounds volume"), "aria-valuetext"), "muted");
  EXPECT_EQ(events.back(), "room sounds muted");

  // Within 240 ms of the last start the player would refuse the preview and the count below would
  // not rise.
  fake.loop.advance(300);  // past the first preview's repeat gap
  int before = previews;
  drag("Sounds volume", {30});  // released above 0: on again, with a preview of a bubble
  EXPECT_TRUE(readSoundPreferences(fake.storage).enabled);
  EXPECT_EQ(previews, before + 1);
  EXPECT_EQ(events.back(), "room sounds unmuted");
}

TEST_F(SoundPanelTest, HushMutesOnlyWhatWasAudibleAndBringsExactlyThatBack) {
  create();
  setSoundsEnabled(fake.storage, false);
  // The line above writes to storage behind the panel's back, so the panel has to be told to look
  // again.
  panel->sync();
  EXPECT_FALSE(silent);
  // With the sounds already off, the music is all there is to hush, hence the single event.
  clickButton();
  EXPECT_TRUE(music->getState().muted);
  EXPECT_EQ(events, (std::vector<std::string>{"room music muted"}));
  EXPECT_TRUE(silent);
  clickButton();
  EXPECT_FALSE(music->getState().muted);
  // The sounds were off before the hush, so lifting it must not turn them on.
  EXPECT_FALSE(readSoundPreferences(fake.storage).enabled);
  EXPECT_EQ(events.back(), "room music unmuted");
}

TEST_F(SoundPanelTest, AScreenThatStartsWhileHushedStartsMuted) {
  create();
  clickButton();
  TestChannel screen;
  panel->setScreenChannel(&screen);
  EXPECT_TRUE(screen.audio().muted);
  NodeId rows = fake.dom.querySelector(root, ".volume-popover__rows");
  ASSERT_FALSE(fake.dom.childrenOf(rows).empty());
  EXPECT_EQ(fake.dom.childrenOf(rows).front(), fake.dom.closest(range("Screen volume"), ".volume-popover__row"));
  // Lifting the hush also unmutes the screen, although it arrived after the hush began.
  clickButton();
  EXPECT_FALSE(screen.audio().muted);
  EXPECT_FALSE(music->getState().muted);
  // The channel is a local of this test while the panel lives until the fixture goes, so the panel
  // has to let go of it here.
  panel->setScreenChannel(nullptr);
  EXPECT_FALSE(range("Screen volume"));
}

TEST_F(SoundPanelTest, OpensUnderTheButtonNeverPastTheWindowsEdge) {
  create();
  fake.dom.setRect(button, {10, 8, 32, 32});
  fake.dom.dispatch(button, DomEvent{.type = "pointerenter", .pointerType = "mouse"});
  ASSERT_TRUE(panel->isOpen());
  NodeId popover = fake.dom.getElementById("sound-controls");
  EXPECT_EQ(fake.dom.getStyle(popover, "left"), "12px");
  EXPECT_EQ(fake.dom.getStyle(popover, "top"), "49px");
  EXPECT_EQ(attr(button, "aria-expanded"), "true");
  fake.dom.dispatch(button, DomEvent{.type = "pointerleave", .pointerType = "mouse"});
  // 319 + 1 ms checks both sides of kCloseDelayMs (320).
  fake.loop.advance(319);
  EXPECT_TRUE(panel->isOpen());
  fake.loop.advance(1);
  EXPECT_FALSE(panel->isOpen());
}

TEST_F(SoundPanelTest, ThePerSoundRowsFoldAndTheChoiceIsKept) {
  create();
  NodeId bloom = fake.dom.getElementById("sound-trims");
  EXPECT_TRUE(fake.dom.getAttribute(bloom, "hidden"));
  fake.user.click(fake.dom.querySelector(root, ".volume-popover__disclosure"));
  EXPECT_FALSE(fake.dom.getAttribute(bloom, "hidden"));
  EXPECT_EQ(fake.storage.get(kSoundTrimsOpenKey), "1");
  // Sliding one sound to 0 switches that cue off, as the main slider does for all of them.
  drag("arrivals volume", {0});
  EXPECT_FALSE(readSoundPreferences(fake.storage).cues.at(Cue::Settle));
}

TEST_F(SoundPanelTest, DestroyingLeavesNothingBehind) {
  // No music here, since it would outlive the panel and its own nodes and listeners would spoil
  // the counts.
  create(false);
  // The panel is destroyed while open, so that what it sets up on opening is covered too.
  fake.dom.dispatch(button, DomEvent{.type = "pointerenter", .pointerType = "mouse"});
  panel.reset();
  fake.loop.runTasks();
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(fake.dom.listenerCount(), listenersBefore);
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore);
}

}  // namespace
}  // namespace lanternby::sound
