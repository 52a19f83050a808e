/*
 * Builds and runs the popover of sliders for the shared screen, the room music, the room's sounds
 * and the separate cues. The rows share one slider class; each gets a set of functions that read
 * and change its source, so the levels themselves live in the audio channel, the music player or
 * storage. Input on a row calls those functions and ends in sync(), which reads the sources again,
 * redraws the rows and tells the owner whether the room is silent. The anchor button opens the
 * panel by hover, focus or touch, while a mouse or keyboard click on it hushes the room or brings
 * it back. The screen channel is a plain pointer and has to be taken away with
 * setScreenChannel(nullptr) before it dies.
 */
#include "sound_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace lanternby::sound {

namespace {

constexpr std::string_view kScreenGlyph[] = {"M3.8 6.6C7.6 7.9 16.4 7.9 20.2 6.6V17.4C16.4 16.1 7.6 16.1 3.8 17.4Z"};
constexpr std::string_view kMusicGlyph[] = {"M9 17.8V6.8l10-2v10.7", "M9 8.8l10-2",
                                            "M9 17.8c0 1.2-1.35 2.2-3 2.2s-3-1-3-2.2 1.35-2.2 3-2.2 3 1 3 2.2Z",
                                            "M19 15.5c0 1.2-1.35 2.2-3 2.2s-3-1-3-2.2 1.35-2.2 3-2.2 3 1 3 2.2Z"};
constexpr std::string_view kSoundsGlyph[] = {"M4.5 13.7v-3.4", "M9.5 16.7V7.3", "M14.5 19V5", "M19.5 15.5v-7"};
constexpr std::string_view kBubblesGlyph[] = {
    "M19.4 14.2a1.9 1.9 0 0 1-1.9 1.9H8.4L4.6 19.6V6.5a1.9 1.9 0 0 1 1.9-1.9h11a1.9 1.9 0 0 1 1.9 1.9Z"};
constexpr std::string_view kArrivalsGlyph[] = {"M6.5 20V5.6A1.6 1.6 0 0 1 8.1 4h7.8a1.6 1.6 0 0 1 1.6 1.6V20",
                                               "M4 20h16"};
// The greeting gesture's open hand.
constexpr std::string_view kForYouGlyph[] = {
    "M8 13V6.5a1.5 1.5 0 0 1 3 0V12", "M11 11V5a1.5 1.5 0 0 1 3 0v6",
    "M14 11V6.5a1.5 1.5 0 0 1 3 0V14a6 6 0 0 1-6 6h-.5a5.5 5.5 0 0 1-4.6-2.5L4 14.6a1.5 1.5 0 0 1 2.5-1.6L8 15"};
constexpr std::string_view kChevronGlyph[] = {"m7.2 10.2 4.8 4.6 4.8-4.6"};

}  // namespace

int perceptualPosition(double level) {
  return static_cast<int>(std::lround(std::sqrt(std::clamp(std::isfinite(level) ? level : 0, 0.0, 1.0)) * 100));
}

// The inverse of perceptualPosition for whole positions. sync() writes the slider back in the
// middle of a drag, so each position has to survive the round trip: 30 gives 0.09, whose root is
// 30 again. The other way is lossy, as 0.32 becomes 57 and then 0.3249.
double perceptualLevel(int position) {
  double p = std::clamp(position, 0, 100) / 100.0;
  return p * p;
}

// What makes a row belong to its source. state is called without a check and must be set; the
// other functions may be empty. During a drag level runs for every input event, and at the end
// either restore or release may run once. The glyph is only a view, so it must point at arrays
// that live as long as the program.
struct FaderSpec {
  std::string word, name;
  std::span<const std::string_view> glyph;
  double defaultLevel = 1;
  bool perceptual = true;
  bool tail = true;
  std::function<MusicVolume()> state;
  std::function<void(double)> level, restore;
  std::function<void()> mute, release;
};

// One row of the panel: a round mute button with the row's glyph and word, and the slider.
class Fader : public ui::Region {
 public:
  Fader(Platform& platform, FaderSpec spec, std::function<void()> sync, ui::Element extra = {})
      : Region(platform), m_spec(std::move(spec)), m_sync(std::move(sync)) {
    // Comes first because the notch below is placed, and its class chosen, from this position.
    m_default = toPosition(m_spec.defaultLevel);
    m_mute = el(
        "button",
        {{"type", "button"},
         {"class", "volume-popover__mute"},
         {"aria-label", "Mute " + m_spec.word},
         {"onclick",
          [this] {
            // The new state is not drawn here: the panel's sync() reads it back from the source,
            // so the row cannot drift from what was really stored.
            if (m_spec.mute) m_spec.mute();
            m_sync();
          }}},
        {icon(m_spec.glyph), el("span", {{"class", "volume-popover__word"}, {"aria-hidden", "true"}}, {m_spec.word})});
    m_range = el("input", {{"type", "range"},
                           {"class", "volume-popover__range"},
                           {"min", "0"},
                           {"max", "100"},
                           {"step", "1"},
                           {"aria-label", m_spec.name + " volume"}});
    // A browser sends input for each step of a drag and change once the value is committed. The
    // first applies levels live, the second closes the gesture.
    listen(m_range, "input", [this](DomEvent&) { onInput(); });
    listen(m_range, "change", [this](DomEvent&) { onRelease(); });
    m_notch =
        el("span", {{"class", ui::classes({"volume-popover__notch", {"volume-popover__notch--end", m_default >= 95}})}},
           {el("span", {{"class", "volume-popover__notch-label"}}, {"default"})});
    // The thumb's centre travels from 6px inside the left end to 6px inside the right end, so the
    // notch follows the same path: position 0 gives 6px, 50 the exact middle and 100 gives 100% -
    // 6px.
    m_notch.setStyle("left", "calc(6px + (100% - 12px) * " + std::to_string(m_default) + " / 100)");
    ui::Element slider = el("div", {{"class", "volume-popover__slider"}}, {m_range, m_notch});
    setRoot(el("div", {{"class", "volume-popover__row"}},
               {m_mute, slider,
                extra ? extra : (m_spec.tail ? el("span", {{"class", "volume-popover__tail"}}) : ui::Element())}));
  }

  ui::Element element() const { return root(); }
  int defaultPosition() const { return m_default; }

  // Redraws the row from its source. Setting the value from code sends no input event in a
  // browser, so this does not lead back into onInput().
  void show() {
    MusicVolume state = m_spec.state();
    // A muted row rests at 0 even though its source still remembers a volume, and unmuting makes
    // the slider jump back to it.
    int position = state.muted ? 0 : toPosition(state.volume);
    bool atDefault = !state.muted && position == m_default;
    dom().setValue(m_range.id(), std::to_string(position));
    m_range.setAttr("data-at-default", atDefault ? "true" : "false");
    m_range.setStyle("--range-fill", std::to_string(position) + "%");
    m_range.setAttr("aria-valuetext", (state.muted ? std::string("muted") : std::to_string(position) + "%") +
                                          (atDefault ? ", default" : ""));
    root().setClass("volume-popover__row--muted", state.muted);
    m_mute.setClass("volume-popover__mute--off", state.muted);
    m_mute.setAttr("aria-label", (state.muted ? "Unmute " : "Mute ") + m_spec.word);
    m_mute.setAttr("aria-pressed", state.muted ? "true" : "false");
  }

 private:
  // The curve is for sources whose level is an amplitude-like fraction; a row with perceptual off
  // maps straight, so 0.5 is 50.
  int toPosition(double level) const {
    return m_spec.perceptual ? perceptualPosition(level)
                             : static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 100));
  }
  double toLevel(int position) const { return m_spec.perceptual ? perceptualLevel(position) : position / 100.0; }

  // Applies one step of a drag. The first step records the level from before the gesture, since
  // each later step overwrites the source.
  void onInput() {
    if (!m_before) {
      MusicVolume state = m_spec.state();
      m_before = state.muted ? 0 : state.volume;
    }
    int position = std::atoi(dom().value(m_range.id()).c_str());
    double level = toLevel(position);
    // Near the notch the slider snaps to it and the exact default is used instead of the one
    // computed from the position: at 57 the music gets 0.32 and not 0.3249.
    if (std::abs(position - m_default) <= SoundPanel::kSnapDistance) {
      position = m_default;
      level = m_spec.defaultLevel;
      dom().setValue(m_range.id(), std::to_string(position));
    }
    m_range.setAttr("data-at-default", position == m_default ? "true" : "false");
    if (m_spec.level) m_spec.level(level);
    m_sync();
  }

  // Ends a gesture. Dragging to 0 passes through small levels that were stored on the way, so the
  // level from before is put back as the remembered one: from 0.36 through 0.01 to 0, unmuting
  // later gives 0.36. A row that was already muted has 0 in m_before and restores nothing.
  void onRelease() {
    int position = std::atoi(dom().value(m_range.id()).c_str());
    if (position == 0 && m_before && *m_before > 0) {
      if (m_spec.restore) m_spec.restore(*m_before);
    } else if (position > 0 && m_spec.release) {
      m_spec.release();
    }
    m_before.reset();
    m_sync();
  }

  FaderSpec m_spec;
  std::function<void()> m_sync;
  int m_default = 100;
  // Set only between the first input event and the change event of a gesture; 0 means the row was
  // muted when it began.
  std::optional<double> m_before;
  ui::Element m_mute, m_range, m_notch;
};

// Members are initialised in the order of their declaration, and m_player may refer to the object
// in m_ownPlayer, so m_options, m_ownPlayer and m_player must be declared in that order. The
// disclosure button has to exist before the sounds row is made, because that row takes it in as
// its last element.
SoundPanel::SoundPanel(Platform& platform, SoundPanelOptions options)
    : Region(platform),
      m_platform(platform),
      m_options(std::move(options)),
      m_ownPlayer(m_options.player ? nullptr : std::make_unique<SoundPlayer>(platform)),
      m_player(m_options.player ? *m_options.player : *m_ownPlayer) {
  m_rows = el("div", {{"class", "volume-popover__rows"}});
  m_bloom = el("div", {{"class", "volume-popover__bloom"}, {"id", "sound-trims"}, {"hidden", true}});
  m_disclosure = el("button",
                    {{"type", "button"},
                     {"class", "volume-popover__disclosure"},
                     {"aria-controls", "sound-trims"},
                     {"aria-expanded", "false"},
                     {"aria-label", "Adjust each sound"},
                     {"onclick", [this] { setTrimsOpen(!m_trimsOpen, true); }}},
                    {icon(kChevronGlyph)});
  setRoot(el("div",
             {{"class", "volume-popover"},
              {"id", "sound-controls"},
              {"role", "group"},
              {"aria-label", "Sound controls"},
              {"hidden", true}},
             {m_rows, m_bloom}));
  if (m_options.music) {
    m_musicRow = makeMusicRow();
    m_rows.dom().appendChild(m_rows.id(), m_musicRow->element().id());
  }
  m_soundsRow = makeSoundsRow();
  m_rows.dom().appendChild(m_rows.id(), m_soundsRow->element().id());
  for (Cue cue : kCues) {
    m_cueRows.push_back(makeCueRow(cue));
    m_bloom.dom().appendChild(m_bloom.id(), m_cueRows.back()->element().id());
  }
  mount(adopt(m_options.root));
  // Restoring the remembered fold must not write it again, hence the false. A missing key counts
  // as folded.
  setTrimsOpen(m_platform.storage.get(kSoundTrimsOpenKey) == std::optional<std::string>("1"), false);

  NodeId button = m_options.soundAnchor;
  if (button) {
    m_platform.dom.setAttribute(button, "aria-controls", "sound-controls");
    m_platform.dom.setAttribute(button, "aria-expanded", "false");
    // Touch also produces pointerenter; opening here would make the pointerup that follows close
    // the panel again.
    listen(button, "pointerenter", [this](DomEvent& event) {
      if (event.pointerType != "touch") open();
    });
    listen(button, "pointerleave", [this](DomEvent&) { scheduleClose(); });
    listen(button, "focus", [this](DomEvent&) { open(); });
    listen(button, "focusout", [this](DomEvent&) { scheduleClose(); });
    listen(button, "pointerup", [this](DomEvent& event) {
      if (event.pointerType != "touch") return;
      if (m_open)
        close();
      else
        open();
    });
    // A touch tap ends in a click too. The flag, set on press, lets the click handler tell it
    // apart, so that a tap only opens or closes the panel. A keyboard click has no press before it
    // and counts as a hush.
    listen(button, "pointerdown", [this](DomEvent& event) { m_touchTap = event.pointerType == "touch"; });
    listen(button, "click", [this](DomEvent&) {
      if (!m_touchTap) toggleRoomHush();
      m_touchTap = false;
    });
  }
  listen(root(), "pointerenter", [this](DomEvent&) { timers().cancel(m_closeTimer); });
  listen(root(), "pointerleave", [this](DomEvent&) { scheduleClose(); });
  // Moving focus between two controls of the panel sends focusout and then focusin, so the close
  // that the first one schedules is cancelled here.
  listen(root(), "focusin", [this](DomEvent&) { timers().cancel(m_closeTimer); });
  listen(root(), "focusout", [this](DomEvent&) { scheduleClose(); });
  // Calls onSilenceChange before the constructor has returned, so a handler must not reach for the
  // panel through its owner yet.
  sync();
}

// Both hold callbacks that use this object, and the channel may outlive the panel, so they are cut
// off before the rows go.
SoundPanel::~SoundPanel() {
  m_channelSubscription.reset();
  m_openListeners.clear();
}

// The functions look up m_channel on each call instead of capturing the channel, so the row keeps
// working when one channel replaces another.
std::unique_ptr<Fader> SoundPanel::makeScreenRow() {
  FaderSpec spec;
  spec.word = "screen";
  spec.name = "Screen";
  spec.glyph = kScreenGlyph;
  spec.defaultLevel = 1;
  spec.perceptual = false;
  spec.state = [this] {
    AudioLevels levels = m_channel ? m_channel->audio() : AudioLevels{};
    return MusicVolume{levels.volume, levels.muted || levels.volume == 0};
  };
  spec.level = [this](double v) {
    if (!m_channel) return;
    // Comparing the mute before and after means a drag reports only the moment it crosses into or
    // out of silence, not every step.
    bool was = m_channel->audio().muted;
    m_channel->setVolume(v);
    if (m_channel->audio().muted != was) report(v == 0 ? "screen muted" : "screen unmuted");
  };
  spec.restore = [this](double v) {
    if (m_channel) m_channel->restoreVolume(v);
  };
  spec.mute = [this] {
    if (!m_channel) return;
    bool muted = !m_channel->audio().muted;
    m_channel->setMuted(muted);
    report(muted ? "screen muted" : "screen unmuted");
  };
  return std::make_unique<Fader>(m_platform, std::move(spec), [this] { sync(); });
}

std::unique_ptr<Fader> SoundPanel::makeMusicRow() {
  FaderSpec spec;
  spec.word = "music";
  spec.name = "Music";
  spec.glyph = kMusicGlyph;
  spec.defaultLevel = m_options.music->defaultVolume();
  spec.state = [this] { return m_options.music->getState(); };
  spec.level = [this](double v) {
    bool was = m_options.music->getState().muted;
    m_options.music->setVolume(v);
    bool now = m_options.music->getState().muted;
    if (now != was) report(now ? "room music muted" : "room music unmuted");
  };
  spec.restore = [this](double v) { m_options.music->restoreVolume(v); };
  spec.mute = [this] {
    bool muted = !m_options.music->getState().muted;
    // Music at volume 0 counts as muted whatever its flag says, so unmuting alone would change
    // nothing; it gets its default volume first.
    if (!muted && m_options.music->getState().volume == 0)
      m_options.music->restoreVolume(m_options.music->defaultVolume());
    m_options.music->setMuted(muted);
    report(muted ? "room music muted" : "room music unmuted");
  };
  return std::make_unique<Fader>(m_platform, std::move(spec), [this] { sync(); });
}

// The room's sounds have no object holding their level: each function reads or writes the
// preferences in storage. Zero only switches them off and leaves the stored volume alone; any
// other level is stored and switches them back on if needed.
std::unique_ptr<Fader> SoundPanel::makeSoundsRow() {
  KeyValueStore& storage = m_platform.storage;
  FaderSpec spec;
  spec.word = "sounds";
  spec.name = "Sounds";
  spec.glyph = kSoundsGlyph;
  spec.tail = false;
  spec.state = [this] {
    SoundPreferences p = readSoundPreferences(m_platform.storage);
    return MusicVolume{p.volume, !p.enabled || p.volume == 0};
  };
  spec.level = [this, &storage](double v) {
    bool was = soundsMuted();
    if (v == 0) {
      setSoundsEnabled(storage, false);
    } else {
      setSoundsVolume(storage, v);
      if (!readSoundPreferences(storage).enabled) setSoundsEnabled(storage, true);
    }
    bool now = soundsMuted();
    if (now != was) report(now ? "room sounds muted" : "room sounds unmuted");
  };
  spec.restore = [&storage](double v) { setSoundsVolume(storage, v); };
  spec.mute = [this, &storage] {
    bool enabled = !readSoundPreferences(storage).enabled;
    setSoundsEnabled(storage, enabled);
    report(enabled ? "room sounds unmuted" : "room sounds muted");
    if (enabled) m_player.play(Cue::Message, true);
  };
  // Plays a sample once the slider is let go, so the new level can be heard without a sound for
  // each step of the drag.
  spec.release = [this, &storage] {
    SoundPreferences p = readSoundPreferences(storage);
    if (p.enabled && p.volume > 0) m_player.play(Cue::Message, true);
  };
  return std::make_unique<Fader>(
      m_platform, std::move(spec), [this] { sync(); }, m_disclosure);
}

// One row per cue, with its own level and switch beneath the overall ones. Changes here are not
// reported to the action sink, unlike those of the three main rows.
std::unique_ptr<Fader> SoundPanel::makeCueRow(Cue cue) {
  KeyValueStore& storage = m_platform.storage;
  FaderSpec spec;
  spec.word = cue == Cue::Message ? "bubbles" : cue == Cue::Settle ? "arrivals" : "for you";
  spec.name = spec.word;
  // The glyph arrays differ in length and therefore in type, so each branch is turned into a span
  // to give the conditional a common type.
  spec.glyph = cue == Cue::Message  ? std::span<const std::string_view>(kBubblesGlyph)
               : cue == Cue::Settle ? std::span<const std::string_view>(kArrivalsGlyph)
                                    : std::span<const std::string_view>(kForYouGlyph);
  spec.state = [this, cue] {
    SoundPreferences p = readSoundPreferences(m_platform.storage);
    // Only the cue's own switch counts. When all sounds are off the row keeps showing its level,
    // and sync() marks the whole fold instead.
    return MusicVolume{p.levels.at(cue), !p.cues.at(cue)};
  };
  spec.level = [&storage, cue](double v) {
    if (v == 0) {
      setCueEnabled(storage, cue, false);
      return;
    }
    setCueLevel(storage, cue, v);
    if (!readSoundPreferences(storage).cues.at(cue)) setCueEnabled(storage, cue, true);
  };
  spec.restore = [&storage, cue](double v) { setCueLevel(storage, cue, v); };
  spec.mute = [this, &storage, cue] {
    bool on = !readSoundPreferences(storage).cues.at(cue);
    setCueEnabled(storage, cue, on);
    if (on) m_player.play(cue, true);
  };
  spec.release = [this, &storage, cue] {
    SoundPreferences p = readSoundPreferences(storage);
    // A sample needs the overall switch, an overall volume above 0 and the cue's own switch.
    if (p.enabled && p.volume > 0 && p.cues.at(cue)) m_player.play(cue, true);
  };
  return std::make_unique<Fader>(m_platform, std::move(spec), [this] { sync(); });
}

bool SoundPanel::soundsMuted() {
  SoundPreferences p = readSoundPreferences(m_platform.storage);
  return !p.enabled || p.volume == 0;
}

// The single place where the view is brought up to date. It runs after each change, so
// onSilenceChange may get the same value many times in a row.
void SoundPanel::sync() {
  if (m_screenRow) m_screenRow->show();
  if (m_musicRow) m_musicRow->show();
  m_soundsRow->show();
  for (auto& row : m_cueRows) row->show();
  bool sounds = soundsMuted();
  m_bloom.setClass("volume-popover__bloom--parent-muted", sounds);
  // A source that is absent counts as silent; otherwise a room without music or screen could never
  // be reported as silent.
  bool music = !m_options.music || m_options.music->getState().muted;
  bool screen = !m_channel || m_channel->audio().muted || m_channel->audio().volume == 0;
  if (m_options.onSilenceChange) m_options.onSilenceChange(sounds && music && screen);
}

// Takes a new screen channel, or null when the screen is gone. The old subscription ends first, so
// the previous channel can no longer trigger a redraw.
void SoundPanel::setScreenChannel(AudioChannel* channel) {
  if (channel == m_channel) return;
  m_channelSubscription.reset();
  m_channel = channel;
  if (channel) {
    // A channel that arrives while a hush is remembered is muted as well, and joins the set so
    // that the press ending the hush brings it back. This happens before the subscription, so it
    // causes no extra sync().
    if (m_hushed && !(channel->audio().muted || channel->audio().volume == 0)) {
      channel->setMuted(true);
      m_hushed->insert(Source::Screen);
    }
    if (!m_screenRow) {
      m_screenRow = makeScreenRow();
      // The screen goes above the other rows. front() needs at least one child, which the sounds
      // row made in the constructor provides.
      m_rows.dom().insertBefore(m_rows.id(), m_screenRow->element().id(), m_rows.dom().childrenOf(m_rows.id()).front());
    }
    m_channelSubscription = channel->subscribeAudio([this](const AudioLevels&) { sync(); });
  } else {
    m_screenRow.reset();
  }
  sync();
}

// With anything audible, mutes it and remembers exactly those sources; with nothing audible,
// brings the remembered ones back. If screen and sounds play while the music is muted, the first
// press silences the two and the next returns the two, leaving the music muted.
void SoundPanel::toggleRoomHush() {
  KeyValueStore& storage = m_platform.storage;
  std::set<Source> audible;
  if (m_channel && !m_channel->audio().muted) audible.insert(Source::Screen);
  if (m_options.music && !m_options.music->getState().muted) audible.insert(Source::Music);
  if (!soundsMuted()) audible.insert(Source::Sounds);
  if (!audible.empty()) {
    m_hushed = audible;
    if (audible.count(Source::Screen)) {
      m_channel->setMuted(true);
      report("screen muted");
    }
    if (audible.count(Source::Music)) {
      m_options.music->setMuted(true);
      report("room music muted");
    }
    if (audible.count(Source::Sounds)) {
      setSoundsEnabled(storage, false);
      report("room sounds muted");
    }
  } else {
    std::set<Source> back = m_hushed.value_or(std::set<Source>{});
    // Everything was muted by hand, so there is no set to return to and each source present is
    // unmuted.
    if (back.empty()) {
      if (m_channel) back.insert(Source::Screen);
      if (m_options.music) back.insert(Source::Music);
      back.insert(Source::Sounds);
    }
    m_hushed.reset();
    if (back.count(Source::Screen) && m_channel) {
      m_channel->setMuted(false);
      report("screen unmuted");
    }
    if (back.count(Source::Music) && m_options.music) {
      m_options.music->setMuted(false);
      report("room music unmuted");
    }
    if (back.count(Source::Sounds)) {
      // Sounds at volume 0 count as muted even when enabled, so they get full volume before being
      // switched on.
      if (readSoundPreferences(storage).volume == 0) setSoundsVolume(storage, 1);
      setSoundsEnabled(storage, true);
      report("room sounds unmuted");
    }
  }
  sync();
}

// Cancels a pending close even when already open, which is what keeps the panel up when the
// pointer returns to the button.
void SoundPanel::open() {
  timers().cancel(m_closeTimer);
  if (m_open) return;
  m_open = true;
  // Nothing announces changes of the stored sound preferences, so the rows are read again before
  // they are seen.
  sync();
  root().removeAttr("hidden");
  if (m_options.soundAnchor) m_platform.dom.setAttribute(m_options.soundAnchor, "aria-expanded", "true");
  // Only after the hidden attribute is gone, because a hidden element has no width to measure.
  place();
  m_openListeners += dom().listen(kWindowTarget, "resize", [this](DomEvent&) { place(); });
  // Listens in the capture phase, so a handler that stops the event further down cannot keep the
  // panel open. Presses on the anchor are left out: closing here would make the pointerup of a
  // touch open it again.
  m_openListeners += dom().listen(kDocumentTarget, "pointerdown",
                                  [this](DomEvent& event) {
                                    if (dom().contains(root().id(), event.target) ||
                                        (m_options.soundAnchor && dom().contains(m_options.soundAnchor, event.target)))
                                      return;
                                    close();
                                  },
                                  {.capture = true});
  m_openListeners += dom().listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    if (event.key != "Escape") return;
    close();
    if (m_options.soundAnchor) dom().focus(m_options.soundAnchor);
  });
}

void SoundPanel::close() {
  timers().cancel(m_closeTimer);
  if (!m_open) return;
  m_open = false;
  m_openListeners.clear();
  root().setAttr("hidden", "");
  if (m_options.soundAnchor) m_platform.dom.setAttribute(m_options.soundAnchor, "aria-expanded", "false");
}

// The panel sits 9px below the button, so the pointer leaves one before it enters the other. The
// delay bridges that gap, and restarting it keeps a single timer.
void SoundPanel::scheduleClose() {
  if (!m_open) return;
  timers().cancel(m_closeTimer);
  m_closeTimer = after(kCloseDelayMs, [this] { close(); });  // coming back in time cancels it
}

void SoundPanel::place() {
  if (!m_options.soundAnchor) return;
  Rect button = dom().boundingRect(m_options.soundAnchor);
  double width = dom().boundingRect(root().id()).width;
  // Used when the layout gives no width yet.
  if (width <= 0) width = 238;
  double viewport = m_platform.page.windowSize().width;
  // Starts 16px left of the button, but at least 12px from the left edge, and then gives way to
  // the right edge: a button at 1000 in a 1024px window with a 238px panel gives min(984, 774) =
  // 774.
  double left = std::min(std::max(button.left - 16, 12.0), viewport - width - 12);
  root().setStyle("left", std::to_string(static_cast<long long>(std::lround(left))) + "px");
  root().setStyle("top", std::to_string(static_cast<long long>(std::lround(button.bottom() + 9))) + "px");
}

// Folds or unfolds the cue rows. store is true for a press on the disclosure, so only the user's
// own choice is remembered.
void SoundPanel::setTrimsOpen(bool open, bool store) {
  m_trimsOpen = open;
  if (open)
    m_bloom.removeAttr("hidden");
  else
    m_bloom.setAttr("hidden", "");
  m_disclosure.setAttr("aria-expanded", open ? "true" : "false");
  m_disclosure.setAttr("aria-label", open ? "Fold the sound levels" : "Adjust each sound");
  if (store) (void)m_platform.storage.set(kSoundTrimsOpenKey, open ? "1" : "0");
}

void SoundPanel::report(const char* event) {
  if (m_options.productActionSink) m_options.productActionSink({event, std::nullopt});
}

}  // namespace lanternby::sound
