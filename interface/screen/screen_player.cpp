/*
 * Hangs a YouTube screen on a room's rear wall and runs it from manifest to takedown. loadManifest
 * unlocks the trigger and panel; play builds the wall elements and opens a player, whose callbacks
 * drive the state, the watchdog, the reveal and the announcements to others. m_load numbers each
 * attempt, so a callback from an earlier one is recognised and dropped. A window that is too small
 * holds the video, or keeps the choice in m_pending, until fitCheck finds room. restore and
 * setSeated(false) take everything down again.
 */
#include "screen_player.h"

#include <algorithm>
#include <cmath>

#include "interface/core/service/service_boundary.h"
#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::screen {

namespace {

constexpr std::string_view kScreenGlyph[] = {"M3.8 6.6C7.6 7.9 16.4 7.9 20.2 6.6V17.4C16.4 16.1 7.6 16.1 3.8 17.4Z",
                                             "M9 20h6"};
// Channel shares from 0 to 1; setTint multiplies by 255, so this becomes 143 153 148.
constexpr std::array<double, 3> kDefaultTint = {0.56, 0.6, 0.58};
constexpr char kSuspendedKicker[] = "YouTube is paused";
constexpr char kSuspendedText[] = "Make the window a little larger to continue.";
constexpr char kNothingFitsNotice[] = "Make the window a little larger to play YouTube.";
constexpr char kNothingFitsPlay[] = "Make the window a little larger to play YouTube";
constexpr char kErrorKicker[] = "The window stayed closed";

// removeScreen strips these from the root, which outlives the screen. A modifier added to the root
// but not listed here would stay on after the takedown.
const char* kRootClasses[] = {"immersive-screen--active",
                              "immersive-screen--loading",
                              "immersive-screen--switching",
                              "immersive-screen--live",
                              "immersive-screen--screen-paused",
                              "immersive-screen--departing",
                              "immersive-screen--provider-suspended",
                              "immersive-screen--inspected",
                              "immersive-screen--manipulating"};

std::string px(double value) { return std::to_string(static_cast<long long>(std::lround(value))) + "px"; }

}  // namespace

std::string_view screenStateName(ScreenState state) {
  switch (state) {
    case ScreenState::Unavailable:
      return "unavailable";
    case ScreenState::Inactive:
      return "inactive";
    case ScreenState::Ready:
      return "ready";
    case ScreenState::Loading:
      return "loading";
    case ScreenState::Live:
      return "live";
    case ScreenState::Error:
      return "error";
    case ScreenState::Stopping:
      return "stopping";
  }
  return "inactive";
}

// The trigger is built first because the panel takes its id, and both exist before loadManifest
// runs, since an empty URL settles the manifest on the spot. The sharing choice is read before the
// panel is told of it.
ScreenPlayer::ScreenPlayer(Platform& platform, ScreenPlayerOptions options)
    : Region(platform), m_platform(platform), m_options(std::move(options)), m_seated(m_options.initiallySeated) {
  m_root = adopt(m_options.root);
  m_sharing = readSharing();
  m_trigger = el("button",
                 {{"type", "button"},
                  {"class", "icon-btn immersive-screen-trigger"},
                  {"aria-label", "Open media screen"},
                  {"aria-haspopup", "dialog"},
                  {"aria-controls", "room-media-panel"},
                  {"aria-expanded", "false"},
                  {"hidden", true},
                  {"onclick", [this] { onTriggerClick(); }}},
                 {icon(kScreenGlyph)});
  // Touch also raises pointerenter; it is left to the click handler, so a tap does not start the
  // hover timer as well.
  listen(m_trigger, "pointerenter", [this](DomEvent& event) {
    if (event.pointerType != "touch") scheduleHoverOpen();
  });
  listen(m_trigger, "pointerleave", [this](DomEvent& event) {
    if (event.pointerType != "touch") scheduleHoverClose();
  });
  setRoot(m_trigger);
  if (m_options.placeTrigger)
    m_unplaceTrigger = m_options.placeTrigger(m_trigger.id());
  else if (m_options.topBar)
    mount(adopt(m_options.topBar), adopt(m_options.beforeInTopBar));

  MediaPanelActions actions;
  actions.onSelect = [this](const ScreenSelection& selection, const VideoOrigin& origin) {
    if (!m_seated) return;
    report("screen video selected", origin);
    play(selection, 0, true, origin, false);
  };
  actions.onPlayPause = [this] { onPlayPause(); };
  actions.onVolume = [this](double value, double restore) { onVolume(value, restore); };
  actions.onMuteToggle = [this] { onMuteToggle(); };
  actions.onSharingChange = [this](bool sharing) { onSharingChange(sharing); };
  actions.onLinkDetails = [this](const std::string& id, const std::string& title, std::optional<std::string> channel) {
    onLinkDetails(id, title, std::move(channel));
  };
  actions.onSeek = [this](double seconds) { onSeek(seconds); };
  actions.onOff = [this] { restore(); };
  actions.onClose = [this] { closePanel(); };
  // A hover close that came while the panel was holding itself open is made good here, once the
  // panel settles.
  actions.onSettle = [this] {
    if (m_closePostponed) {
      m_closePostponed = false;
      closePanel();
    }
  };
  m_panel = std::make_unique<MediaPanel>(platform, m_options.root, m_trigger.id(), std::move(actions));
  m_panel->setShared(m_sharing);
  // Trigger and panel share the same two timers, so moving the pointer from one to the other
  // cancels the close that leaving began.
  listen(m_panel->element(), "pointerenter", [this](DomEvent& event) {
    if (event.pointerType != "touch") scheduleHoverOpen();
  });
  listen(m_panel->element(), "pointerleave", [this](DomEvent& event) {
    if (event.pointerType != "touch") scheduleHoverClose();
  });
  listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) { onVisibility(); });
  loadManifest();
}

// m_destroyed goes up first so that stopAnnouncing no longer calls onWatchingChange. The video
// goes before the screen that holds its mount, and the trigger is unplaced last because
// teardownVideo still updates it.
ScreenPlayer::~ScreenPlayer() {
  m_destroyed = true;
  stopAnnouncing();
  teardownVideo();
  removeScreen();
  if (m_panel) m_panel->close();
  m_panel.reset();
  m_root.removeAttr("data-immersive-screen");
  if (m_unplaceTrigger) m_unplaceTrigger();
}

// --- start-up ---

void ScreenPlayer::whenReady(std::function<void()> done) {
  // Settled covers failure too, so a waiter may run with no manifest and has to check the state
  // itself. A call after that point runs done at once.
  if (m_manifestSettled)
    done();
  else
    m_readyWaiters.push_back(std::move(done));
}

void ScreenPlayer::loadManifest() {
  if (m_options.manifestUrl.empty()) {
    manifestLoaded(makeError("no immersive manifest"));
    return;
  }
  HttpRequest request;
  request.url = m_options.manifestUrl;
  AbortController abort;
  request.signal = abort.signal();
  ui::Timers::Key limit = after(kManifestLimitMs, [abort]() mutable { abort.abort(); });
  own(Registration([abort]() mutable { abort.abort(); }));
  // The answer may come after the player is gone, so the liveness token is checked before any
  // member is touched. Cancelling the limit then keeps it from firing on a finished request. Each
  // failure, from a status outside 200–299 to a body that does not parse, ends in manifestLoaded.
  m_platform.http.fetch(std::move(request), [this, limit, alive = m_liveness.token()](Result<HttpResponse> answer) {
    if (!alive.isAlive()) return;
    timers().cancel(limit);
    if (!answer.ok()) return manifestLoaded(answer.error());
    if (answer->status < 200 || answer->status >= 300)
      return manifestLoaded(makeError("immersive manifest " + std::to_string(answer->status)));
    std::optional<Json> body = parseJson(answer->body);
    if (!body) return manifestLoaded(makeError("immersive manifest root must be an object"));
    Result<ImmersiveManifest> manifest = parseImmersiveManifest(*body);
    if (!manifest.ok()) return manifestLoaded(manifest.error());
    manifestLoaded(withAssetPrefix(std::move(manifest).value(), service::runtimeAssetPrefix()));
  });
}

void ScreenPlayer::manifestLoaded(Result<ImmersiveManifest> manifest) {
  if (m_destroyed) return;
  // Set before setState, because showTrigger reads it there and would otherwise keep the trigger
  // hidden.
  m_manifestSettled = true;
  if (!manifest.ok()) {
    if (!m_options.manifestUrl.empty()) m_platform.page.log("immersive screen unavailable: " + manifest.error().code);
    setState(ScreenState::Unavailable);
    // A room without a manifest never shows the trigger; a broken one shows it unavailable.
    if (m_options.manifestUrl.empty())
      m_trigger.setAttr("hidden", "");
    else
      showTrigger();
  } else {
    m_manifest = std::move(manifest).value();
    // Resizes matter only once there is a rig to measure, so the subscription waits for a good
    // manifest; the fitCheck below covers the size the window already has.
    if (m_options.stage.onResize) m_stageResize = m_options.stage.onResize([this] { fitCheck(); });
    setState(ScreenState::Inactive);
    showTrigger();
    fitCheck();
    if (m_options.preview == "chooser") openPanel(false);
    if (m_options.preview == "live" || m_options.preview == "error") {
      const FeaturedVideo& featured = m_manifest->featuredVideo;
      play({featured.youtubeVideoId, featured.title, std::nullopt, false}, 0, true, std::nullopt, false);
    }
  }
  // The list is moved out first, so the loop does not run over a member that a waiter could
  // change.
  auto waiters = std::move(m_readyWaiters);
  m_readyWaiters.clear();
  for (auto& done : waiters) done();
}

// Holds no transition rules: callers check whether a change is allowed. The root attribute and the
// trigger follow the state, so m_state should not be written directly.
void ScreenPlayer::setState(ScreenState state) {
  m_state = state;
  m_root.setAttr("data-immersive-screen", screenStateName(state));
  showTrigger();
}

// --- the trigger and the panel ---

void ScreenPlayer::showTrigger() {
  bool shown = m_seated && m_manifestSettled && !(m_state == ScreenState::Unavailable && m_options.manifestUrl.empty());
  if (shown)
    m_trigger.removeAttr("hidden");
  else
    m_trigger.setAttr("hidden", "");
  bool unavailable = m_state == ScreenState::Unavailable;
  bool limited = !unavailable && m_tooSmall;
  m_trigger.setClass("immersive-screen-trigger--unavailable", unavailable);
  m_trigger.setClass("immersive-screen-trigger--provider-limited", limited);
  // Needs all three: state Live is also used for a held screen without a player, and a player can
  // be Live before its picture is revealed.
  m_trigger.setClass("immersive-screen-trigger--lit", m_revealed && m_video && m_state == ScreenState::Live);
  // aria-disabled keeps the button focusable and its title readable, with onTriggerClick refusing
  // the click; the real disabled attribute is used only while the screen is being taken down.
  if (unavailable)
    m_trigger.setAttr("aria-disabled", "true");
  else
    m_trigger.removeAttr("aria-disabled");
  if (m_state == ScreenState::Stopping)
    m_trigger.setAttr("disabled", "");
  else
    m_trigger.removeAttr("disabled");
  bool selected = m_selection.has_value() || m_pending.has_value();
  std::string title, label;
  if (unavailable) {
    title = "This room’s media screen is unavailable right now.";
    label = "Media screen unavailable in this room right now";
  } else if (limited && selected) {
    title = "YouTube is paused until the window is a little larger. Screen controls remain available.";
    label = "Open screen controls; YouTube is paused until the window is larger";
  } else if (limited) {
    title = "Make the window a little larger to play YouTube. Screen controls remain available.";
    label = "Open media screen; make the window larger to play YouTube";
  } else if (m_state == ScreenState::Live || m_state == ScreenState::Loading || m_state == ScreenState::Error) {
    label = "Open screen controls";
  } else {
    label = "Open media screen";
  }
  if (title.empty())
    m_trigger.removeAttr("title");
  else
    m_trigger.setAttr("title", title);
  m_trigger.setAttr("aria-label", label);
}

// One button, three outcomes: an open panel gets the focus, an error is cleared by restore, and
// otherwise the panel opens. Unavailable is refused here because aria-disabled does not stop
// clicks.
void ScreenPlayer::onTriggerClick() {
  if (!m_seated || m_state == ScreenState::Unavailable || m_state == ScreenState::Stopping) return;
  if (m_panel->isOpen()) {
    m_panel->focusFirst();
  } else if (m_state == ScreenState::Error) {
    restore();
  } else {
    openPanel(true);
  }
}

void ScreenPlayer::open(bool focusFirst) {
  if (!m_seated || !m_manifest || m_state == ScreenState::Stopping) return;
  if (m_panel->isOpen()) {
    if (focusFirst) m_panel->focusFirst();
    return;
  }
  openPanel(focusFirst);
}

// Focus moves only when asked, so opening by hover leaves it where it was. The update blocker is
// held in m_roomDialog and dropped in closePanel, which also cancels the progress timer.
void ScreenPlayer::openPanel(bool focus) {
  if (m_panel->isOpen() || !m_manifest) return;
  timers().cancel(m_hoverClose);
  m_panel->open();
  m_trigger.setAttr("aria-expanded", "true");
  if (m_options.readiness) m_roomDialog = m_options.readiness->holdUpdateBlocker(update_blocker::kRoomDialog);
  report("screen opened");
  refreshProgress();
  m_progressTimer = every(kProgressPeriodMs, [this] { refreshProgress(); });
  // Ready marks an open panel with nothing chosen; closePanel turns it back to Inactive, while a
  // hung screen keeps its own state.
  if (!m_selection && !m_pending && m_state == ScreenState::Inactive) setState(ScreenState::Ready);
  if (focus) m_panel->focusFirst();
}

void ScreenPlayer::closePanel() {
  // The timers are cancelled before the isOpen test, since a hover open may still be waiting while
  // the panel is closed.
  m_closePostponed = false;
  timers().cancel(m_progressTimer);
  timers().cancel(m_hoverOpen);
  timers().cancel(m_hoverClose);
  if (!m_panel->isOpen()) return;
  m_panel->close();
  m_trigger.setAttr("aria-expanded", "false");
  m_roomDialog.reset();
  if (m_state == ScreenState::Ready) setState(ScreenState::Inactive);
}

void ScreenPlayer::scheduleHoverOpen() {
  timers().cancel(m_hoverClose);
  if (m_panel->isOpen() || !m_seated || !m_manifest || m_state == ScreenState::Stopping) return;
  timers().cancel(m_hoverOpen);
  m_hoverOpen = after(kHoverOpenMs, [this] { openPanel(false); });
}

void ScreenPlayer::scheduleHoverClose() {
  timers().cancel(m_hoverOpen);
  if (!m_panel->isOpen()) return;
  timers().cancel(m_hoverClose);
  m_hoverClose = after(kHoverCloseMs, [this] {
    // A refusal is remembered, and onSettle closes the panel later. Closing it another way clears
    // the flag.
    if (m_panel->holdsOpen()) {
      m_closePostponed = true;
      return;
    }
    closePanel();
  });
}

// --- playing ---

void ScreenPlayer::join(const presence::Watching& watching) {
  if (!m_seated || !m_manifest || m_state == ScreenState::Stopping || m_destroyed) return;
  report("shared screen selected");
  double elapsed = 0;
  // Brings the shared position up to now: sampled at 60 s, 4000 ms ago, at rate 1.5, it starts at
  // 66 s. A sample stamped ahead of the clock adds nothing, and without serverNow or while paused
  // the position is taken as it stands.
  if (watching.playing && m_options.serverNow)
    elapsed = std::max(0.0, (m_options.serverNow() - watching.sampledAt) / 1000) * watching.rate;
  play({watching.videoId, watching.title, watching.channel, watching.live}, watching.position + elapsed, true,
       std::nullopt, true);
}

// Starts a first video or switches the hanging screen to another. The order is fixed: it saves the
// old sound, resets the per-attempt flags, retires the old player, dresses the screen and only
// then opens the new player.
void ScreenPlayer::play(const ScreenSelection& selection, double startAt, bool initiallyPlaying,
                        std::optional<VideoOrigin> origin, bool joined) {
  if (m_destroyed || !m_seated || !m_manifest || m_state == ScreenState::Stopping) return;
  // Nothing is opened in a window too small for it. The choice waits in m_pending for fitCheck; if
  // no player exists, the empty screen is hung anyway and marked Live, so the person sees the
  // notice on the wall.
  if (!fits()) {
    m_pending = selection;
    m_origin = origin;
    m_joined = joined;
    m_panel->setSelection(selection);
    m_panel->setPlaying(false);
    if (!m_video && !m_loading) {
      if (!m_screen) buildScreen(selection);
      setTint(selection);
      m_root.addClass("immersive-screen--active");
      m_selection = selection;
      setState(ScreenState::Live);
    }
    hold();
    return;
  }
  timers().cancel(m_revealTimer);
  timers().cancel(m_wakeTimer);
  cancelWatchdog();
  m_expecting = initiallyPlaying;
  if (m_video) m_audio = m_video->audio();
  // Dropping the loading player and raising m_load together retire the old attempt: callbacks that
  // still arrive carry the old number and return early.
  m_loading.reset();
  ++m_load;
  stopAnnouncing();
  m_engaged = false;
  m_autoplayRefused = false;
  m_revealed = false;
  m_recorded = false;
  m_playbackReported = false;
  m_startedOnce = false;
  m_countsPlaying = false;
  m_pausedSincePlaying = false;
  m_held = false;
  m_lastState = player_state::kUnstarted;

  // Reads the previous m_selection, which is why the new one is stored only after this branch.
  // Switching keeps the placement the person chose; a first hang starts from home.
  if (m_video || (m_screen && m_selection)) {
    if (m_video) {
      m_video->stop();
      m_audioFollow.reset();
      // The sound panel lets go of the channel before it goes.
      if (m_options.setScreenAudioChannel) m_options.setScreenAudioChannel(nullptr);
      m_video.reset();
    }
    if (!m_screen) buildScreen(selection);
    setStatus("", selection.title, false);
    m_screenElement.addClass("immersive-screen-player--asleep");
    m_screenElement.addClass("immersive-screen-player--loading");
    m_root.addClass("immersive-screen--loading");
    m_root.addClass("immersive-screen--switching");
    m_root.removeClass("immersive-screen--live");
    m_wakeTimer = after(kWakeMs, [this] {
      if (m_screenElement) m_screenElement.removeClass("immersive-screen-player--asleep");
      if (m_glow && m_selection) m_glow.setAttr("src", posterUrl(m_selection->videoId));
    });
  } else {
    m_placement = m_options.stage.rect ? homePlacement(m_options.stage.rect(), m_manifest->rig) : Placement{};
    m_root.addClass("immersive-screen--active");
    m_root.addClass("immersive-screen--loading");
    if (m_options.setCameraImmersive) m_options.setCameraImmersive(true);
    if (!m_screen) buildScreen(selection);
    setStatus("", selection.title, false);
  }
  m_selection = selection;
  m_pending.reset();
  m_origin = origin;
  m_joined = joined;
  setState(ScreenState::Loading);
  setTint(selection);
  m_panel->setSelection(selection);
  m_panel->setPlaybackAvailable(true);
  m_panel->setPlaying(initiallyPlaying);
  m_screenElement.setAttr("aria-label", selection.title + " screen");
  // Loaded once per built screen, on the first play that fits; buildScreen clears the flag because
  // it makes a new image.
  if (!m_foregroundLoaded) {
    m_foregroundLoaded = true;
    m_foreground.setAttr("src", m_manifest->rig.rearWallForeground);
  }
  layOut();

  std::uint64_t load = m_load;
  ScreenVideoOptions options;
  options.videoId = selection.videoId;
  options.title = selection.title;
  options.autoplay = initiallyPlaying;
  options.onState = [this, load](int state) { onPlayerState(load, state); };
  options.onError = [this, load](int code) {
    if (load != m_load || !m_video) return;
    showError("YouTube could not play this video here (" + std::to_string(code) + ").");
  };
  // A refused autoplay is no failure: the watchdog stops and the screen is revealed paused, so the
  // person can start it.
  options.onAutoplayBlocked = [this, load] {
    if (load != m_load) return;
    m_autoplayRefused = true;
    m_expecting = false;
    cancelWatchdog();
    stopAnnouncing();
    reveal();
    updatePlayingPresentation();
  };
  ScreenVideoDone done = [this, load, startAt, initiallyPlaying](Result<void> opened) {
    if (opened.ok())
      playerReady(load, startAt, initiallyPlaying);
    else
      playerFailed(load, opened.error());
  };
  if (m_options.preview == "error") {
    after(0, [this, load] { playerFailed(load, makeError("Previewing the unavailable state")); });
    return;
  }
  // The player is returned here while done reports later: playerReady takes it from m_loading, so
  // a success reported before the assignment would be ignored.
  if (m_options.playerFactory)
    m_loading = m_options.playerFactory(m_mount.id(), std::move(options), std::move(done));
  else if (m_options.ports)
    m_loading = openScreenVideo(m_platform, *m_options.ports, m_mount.id(), std::move(options), std::move(done),
                                m_options.apiBase, kPlayerApiUrl);
  else
    after(0, [this, load] { playerFailed(load, makeError("The experience was interrupted.")); });
}

// Ownership moves from m_loading to m_video, which is what the rest of the code tests for a usable
// player. m_audio carries the sound of the previous player, or of panel changes made in between,
// into the new one.
void ScreenPlayer::playerReady(std::uint64_t load, double startAt, bool autoplay) {
  if (load != m_load || !m_loading) {
    // An older load: its player is not wanted.
    return;
  }
  m_video = std::move(m_loading);
  ScreenVideo& video = *m_video;
  if (m_audio.muted) {
    video.setMuted(true);
    video.restoreVolume(m_audio.volume);
  } else {
    video.setVolume(m_audio.volume);
  }
  m_audioFollow = video.subscribeAudio([this](const AudioLevels& levels) {
    m_audio = levels;
    m_panel->setVolume(levels);
  });
  if (startAt > 0) video.seekTo(startAt);
  if (m_options.setScreenAudioChannel) m_options.setScreenAudioChannel(&video);
  if (m_tooSmall) hold();
  if (m_engaged) announce();
  setState(ScreenState::Live);
  // Events received while m_video was still empty armed no watchdog, so it is armed now unless
  // playback has already begun or autoplay was refused.
  if (m_expecting && !m_engaged && !m_autoplayRefused) armWatchdog(Watchdog::Startup);
  // A playing state normally reveals the screen; the timer is the upper limit, so a slow start
  // does not hide the player for good. A start that is meant to be paused has nothing to wait for.
  if (autoplay)
    m_revealTimer = after(kRevealAtLatestMs, [this] { reveal(); });
  else
    reveal();
}

void ScreenPlayer::playerFailed(std::uint64_t load, const Error& error) {
  if (load != m_load) return;
  m_loading.reset();
  showError(error.code == kAbortedError ? "The experience was interrupted." : error.code);
}

void ScreenPlayer::onPlayerState(std::uint64_t load, int state) {
  if (load != m_load) return;
  m_lastState = state;
  // The pause that hold ordered arrives here. It is announced as paused but kept from the product
  // events and the watchdog; other states are only remembered in m_lastState.
  if (m_held) {
    if (state == player_state::kPaused) {
      m_engaged = true;
      announce();
    }
    return;
  }
  using namespace player_state;
  // Product events: after the first start buffering counts as playing; ended stops counting.
  bool countsNow = state == kPlaying || (m_startedOnce && state == kBuffering && m_countsPlaying);
  if (state == kPlaying && !m_playbackReported) {
    m_playbackReported = true;
    if (m_joined)
      report("shared screen playback started");
    else
      report("screen playback started", m_origin);
  } else if (countsNow && !m_countsPlaying && m_pausedSincePlaying) {
    report("screen resumed");
  }
  if (state == kPaused && m_countsPlaying) {
    report("screen paused");
    m_pausedSincePlaying = true;
  }
  if (countsNow && !m_countsPlaying) m_pausedSincePlaying = false;
  m_countsPlaying = countsNow;
  if (state == kPlaying) m_startedOnce = true;
  if (state == kPlaying || state == kPaused) m_engaged = true;

  if (state == kPlaying) {
    m_expecting = true;
    cancelWatchdog();
    reveal();
    // recordPlayed is called once per attempt, at the first playing state, so a video that fails
    // to start is not recorded.
    if (!m_recorded && m_selection) {
      m_recorded = true;
      m_panel->recordPlayed(*m_selection);
    }
  } else if (state == kPaused || state == kEnded) {
    m_expecting = false;
    cancelWatchdog();
  } else if (state == kBuffering) {
    m_expecting = true;
    // Before the first playing or paused state the startup allowance applies, afterwards the
    // buffering one. Without m_video nothing is armed, as playerReady sees to that itself.
    if (m_video) armWatchdog(m_engaged ? Watchdog::Buffering : Watchdog::Startup);
  } else if (state == kCued || state == kUnstarted) {
    if (m_video && m_expecting) armWatchdog(m_engaged ? Watchdog::Buffering : Watchdog::Startup);
  }
  if (m_engaged && (state == kPlaying || state == kPaused || state == kEnded)) startAnnouncing();
  updatePlayingPresentation();
}

void ScreenPlayer::updatePlayingPresentation() {
  // Buffering shows as playing, so the panel's button and the picture's grading do not flip during
  // a short stall. A held video shows as paused whatever the player last said.
  bool playing = !m_held && (m_lastState == player_state::kPlaying || m_lastState == player_state::kBuffering);
  m_root.setClass("immersive-screen--screen-paused", !playing && m_selection.has_value());
  if (m_screenElement) m_screenElement.setClass("immersive-screen-player--graded", playing);
  m_panel->setPlaying(playing);
  if (m_glow) m_glow.setStyle("opacity", playing ? "0.34" : "0.12");
}

void ScreenPlayer::reveal() {
  // Takes effect once per attempt, whether the first playing state, the time limit or a refused
  // autoplay gets here first. A held or too small screen stays covered; fitCheck calls again when
  // the window has grown.
  if (m_revealed || m_held || m_tooSmall || !m_screenElement) return;
  m_revealed = true;
  timers().cancel(m_revealTimer);
  clearStatus();
  m_screenElement.removeClass("immersive-screen-player--loading");
  m_screenElement.removeClass("immersive-screen-player--asleep");
  m_screenElement.addClass("immersive-screen-player--visible");
  m_root.addClass("immersive-screen--live");
  m_root.removeClass("immersive-screen--loading");
  m_root.removeClass("immersive-screen--switching");
  if (m_options.setRoomAudioDucked) m_options.setRoomAudioDucked(true);
  showTrigger();
}

void ScreenPlayer::showError(const std::string& message) {
  if (m_state == ScreenState::Stopping || m_state == ScreenState::Inactive || m_destroyed) return;
  // Marks the cover as settled so that late link details do not replace the error text with a
  // title. m_selection is kept for the Try again button, although the panel's selection is
  // cleared.
  m_revealed = true;
  teardownVideo();
  m_panel->setSelection(std::nullopt);
  if (!m_screen && m_selection) buildScreen(*m_selection);
  setStatus(kErrorKicker, message, true);
  closePanel();
  setState(ScreenState::Error);
}

// Everything of the current video, keeping the screen that hangs.
void ScreenPlayer::teardownVideo() {
  cancelWatchdog();
  timers().cancel(m_revealTimer);
  timers().cancel(m_wakeTimer);
  stopAnnouncing();
  // Raised before the players are dropped, so anything they still report belongs to an old number.
  // The function tolerates having no player and no screen, which the destructor and restore rely
  // on.
  ++m_load;
  m_loading.reset();
  m_audioFollow.reset();
  if (m_video) m_audio = m_video->audio();
  // The sound panel lets go of the channel before it goes.
  if (m_video && m_options.setScreenAudioChannel) m_options.setScreenAudioChannel(nullptr);
  m_video.reset();
  if (m_options.setRoomAudioDucked) m_options.setRoomAudioDucked(false);
  m_held = false;
  m_lastState = player_state::kUnstarted;
  showTrigger();
}

// --- the screen on the wall ---

void ScreenPlayer::buildScreen(const ScreenSelection& selection) {
  // One Region holds all wall elements and their listeners, so they share the life of m_screen.
  // The elements get their position later from layOut, and the foreground its image from play.
  m_screen = std::make_unique<ui::Region>(m_platform);
  ui::Region& r = *m_screen;
  auto rail = [&r](const char* side) {
    return r.el("span", {{"class", std::string("immersive-screen-frame-rail immersive-screen-frame-rail--") + side}});
  };
  m_mount = r.el("div", {{"class", "immersive-screen-player__mount"}});
  m_status = r.el("div", {{"class", "immersive-screen-player__status"}, {"role", "status"}, {"aria-live", "polite"}});
  m_screenElement =
      r.el("section",
           {{"class",
             "immersive-screen-player immersive-screen-player--loading immersive-screen-player--rear-wall "
             "immersive-screen-player--arriving"},
            {"aria-label", selection.title + " screen"}},
           {r.el("div", {{"class", "immersive-screen-frame-material"}, {"aria-hidden", "true"}},
                 {rail("n"), rail("e"), rail("s"), rail("w")}),
            r.el("div", {{"class", "immersive-screen-frame-recess"}, {"aria-hidden", "true"}}), m_mount, m_status});
  m_glow = r.el("img", {{"class", "immersive-screen-ambi"},
                        {"alt", ""},
                        {"aria-hidden", "true"},
                        {"src", posterUrl(selection.videoId)}});
  m_foreground = r.el("img", {{"class", "immersive-screen-player-foreground immersive-screen-player-foreground--day"},
                              {"alt", ""},
                              {"aria-hidden", "true"},
                              {"decoding", "async"}});
  m_frame = r.el("div",
                 {{"class", "immersive-screen-resize-frame"},
                  {"role", "slider"},
                  {"tabindex", "0"},
                  {"aria-label", "Move or resize screen"},
                  {"aria-description",
                   "Use arrow keys to move, plus or minus to resize, and Home or End to move between wall corners."},
                  {"title", "Drag the frame to move · drag a corner to resize · double-click to return to its mount"}});
  r.listen(m_frame, "keydown", [this](DomEvent& event) {
    if (!m_manifest || !m_options.stage.rect) return;
    double step = event.shiftKey ? kKeyboardShiftStep : kKeyboardStep;
    double minScale = minimumScale(m_options.stage.rect(), m_manifest->rig);
    // Works on a copy: clampedPlacement brings an overshoot back, so x at 0.99 plus 0.025 ends at
    // 1. Home and End go to the top left and bottom right corner.
    Placement next = m_placement;
    const std::string& key = event.key;
    if (key == "+" || key == "=")
      next.scale += step;
    else if (key == "-" || key == "_")
      next.scale -= step;
    else if (key == "ArrowLeft")
      next.x -= step;
    else if (key == "ArrowRight")
      next.x += step;
    else if (key == "ArrowUp")
      next.y -= step;
    else if (key == "ArrowDown")
      next.y += step;
    else if (key == "Home")
      next.x = next.y = 0;
    else if (key == "End")
      next.x = next.y = 1;
    else
      return;
    // Reached only for handled keys; others return above and keep their normal effect, such as
    // Tab.
    event.preventDefault();
    m_placement = clampedPlacement(next, minScale);
    layOut();
  });
  ScreenFrameDrag::Hooks hooks;
  // The hooks read the stage, rig and placement at each call, so a resize or a newer placement
  // during a drag is seen and no stale copy is kept.
  hooks.stage = [this] { return m_options.stage.rect ? m_options.stage.rect() : StagePixels{}; };
  hooks.rig = [this]() -> const ScreenRig* { return m_manifest ? &m_manifest->rig : nullptr; };
  hooks.placement = [this] { return m_placement; };
  hooks.apply = [this](const Placement& placement) {
    m_placement = placement;
    layOut();
  };
  hooks.manipulating = [this](bool moving, bool active) {
    m_frame.setClass("immersive-screen-resize-frame--dragging", active);
    m_frame.setClass("immersive-screen-resize-frame--moving", active && moving);
    m_screenElement.setClass("immersive-screen-player--manipulating", active);
    m_root.setClass("immersive-screen--manipulating", active);
  };
  hooks.ended = [] {};
  hooks.reducedMotion = [this] { return reducedMotion(); };
  m_drag = std::make_unique<ScreenFrameDrag>(r, m_frame, std::move(hooks));
  r.listen(m_frame, "dblclick", [this](DomEvent&) {
    if (!m_manifest || !m_options.stage.rect || !m_drag) return;
    m_drag->glideTo(homePlacement(m_options.stage.rect(), m_manifest->rig));
  });
  // Stacking over the plate: glow 7, screen 8, foreground 9 (people are 10), the frame 13.
  m_glow.setStyle("z-index", "7");
  m_screenElement.setStyle("z-index", "8");
  m_foreground.setStyle("z-index", "9");
  m_frame.setStyle("z-index", "13");
  if (m_manifest) {
    // A double quote in the path would end the CSS string early, so it is written as %22 and the
    // rest is copied unchanged.
    auto wood = [](const std::optional<std::string>& path) {
      std::string quoted;
      for (char c : path.value_or("")) quoted += c == '"' ? std::string("%22") : std::string(1, c);
      return "url(\"" + quoted + "\")";
    };
    if (m_manifest->rig.frameMaterialHorizontal)
      m_root.setStyle("--immersive-screen-wood-horizontal", wood(m_manifest->rig.frameMaterialHorizontal));
    if (m_manifest->rig.frameMaterialVertical)
      m_root.setStyle("--immersive-screen-wood-vertical", wood(m_manifest->rig.frameMaterialVertical));
  }
  r.setRoot(r.el("div", {{"class", "immersive-screen"}}, {m_glow, m_screenElement, m_foreground, m_frame}));
  r.mount(m_root);
  r.nextFrame([this](double) {
    if (m_screenElement) m_screenElement.removeClass("immersive-screen-player--arriving");
  });
  m_foregroundLoaded = false;
}

void ScreenPlayer::removeScreen() {
  // The drag and the status view were made on top of m_screen's elements, so they go first.
  // Clearing the handles makes later tests such as if (m_screenElement) fail, which delayed
  // callbacks depend on.
  m_drag.reset();
  m_statusView.reset();
  m_screen.reset();
  m_screenElement = m_mount = m_status = m_glow = m_foreground = m_frame = ui::Element();
  for (const char* name : kRootClasses) m_root.removeClass(name);
  for (const char* property : {"--immersive-screen-tint", "--immersive-screen-frame",
                               "--immersive-screen-wood-horizontal", "--immersive-screen-wood-vertical"})
    m_root.setStyle(property, "");
  m_placement = Placement{};
  m_foregroundLoaded = false;
}

void ScreenPlayer::layOut() {
  if (!m_screen || !m_manifest || !m_options.stage.rect) return;
  StagePixels stage = m_options.stage.rect();
  double minScale = minimumScale(stage, m_manifest->rig);
  // A small window raises the minimum scale; the raised value is stored and stays after the window
  // grows.
  m_placement = clampedPlacement(m_placement, minScale);
  PixelRect bounds = screenBounds(stage, m_manifest->rig, m_placement);
  auto place = [](ui::Element& element, const PixelRect& box) {
    element.setStyle("left", px(box.left));
    element.setStyle("top", px(box.top));
    element.setStyle("width", px(box.width));
    element.setStyle("height", px(box.height));
  };
  place(m_screenElement, bounds);
  place(m_frame, bounds);
  // A screen of 400 × 200 px at 100, 100 gets a glow of 520 × 260 px at 40, 56: it reaches 60 px
  // past each side, 44 px above and 16 px below.
  place(m_glow, {bounds.left - 0.15 * bounds.width, bounds.top - 0.22 * bounds.height, 1.3 * bounds.width,
                 1.3 * bounds.height});
  place(m_foreground, {stage.x, stage.y, stage.w, stage.h});
  m_root.setStyle("--immersive-screen-frame", px(frameThickness(bounds.width)));
  m_frame.setAttr("aria-valuenow", std::to_string(std::lround(m_placement.scale * 100)));
  m_frame.setAttr("aria-valuemin", std::to_string(std::lround(minScale * 100)));
  m_frame.setAttr("aria-valuemax", "100");
  m_frame.setAttr("aria-valuetext", std::to_string(std::lround(m_placement.scale * 100)) + "% size, " +
                                        std::to_string(std::lround(m_placement.x * 100)) + "% across and " +
                                        std::to_string(std::lround(m_placement.y * 100)) + "% down the front wall");
}

void ScreenPlayer::setTint(const ScreenSelection& selection) {
  std::array<double, 3> tint = kDefaultTint;
  if (m_manifest && selection.videoId == m_manifest->featuredVideo.youtubeVideoId)
    tint = m_manifest->featuredVideo.tint;
  m_root.setStyle("--immersive-screen-tint", std::to_string(std::lround(tint[0] * 255)) + " " +
                                                 std::to_string(std::lround(tint[1] * 255)) + " " +
                                                 std::to_string(std::lround(tint[2] * 255)));
}

void ScreenPlayer::setStatus(const std::string& kicker, const std::string& text, bool withButtons) {
  if (!m_screen) return;
  // The new view is built beside the old one and swapped in by replaceChildren; only then is the
  // old Region released, when the status element no longer holds its nodes.
  auto view = std::make_unique<ui::Region>(m_platform);
  ui::Region& r = *view;
  std::vector<NodeId> children;
  if (!kicker.empty()) children.push_back(r.el("p", {{"class", "immersive-screen-player__kicker"}}, {kicker}).id());
  children.push_back(r.el("p", {{"class", "immersive-screen-player__message"}}, {text}).id());
  if (withButtons) {
    children.push_back(r.el("button",
                            {{"type", "button"},
                             {"class", "immersive-screen-player__retry"},
                             {"onclick",
                              [this] {
                                // Copied before restore(true), which clears m_selection and takes
                                // the whole screen down; play then starts from a first hang, at
                                // position 0.
                                std::optional<ScreenSelection> again = m_selection;
                                std::optional<VideoOrigin> origin = m_origin;
                                bool joined = m_joined;
                                restore(true);
                                if (again) play(*again, 0, true, origin, joined);
                              }}},
                            {"Try again"})
                           .id());
    children.push_back(
        r.el("button",
             {{"type", "button"}, {"class", "immersive-screen-player__restore"}, {"onclick", [this] { restore(); }}},
             {"Restore Quiet Vale"})
            .id());
  }
  m_platform.dom.replaceChildren(m_status.id(), children);
  m_status.removeAttr("hidden");
  m_statusView = std::move(view);  // the previous status's nodes go now
}

void ScreenPlayer::clearStatus() {
  if (!m_status) return;
  m_platform.dom.replaceChildren(m_status.id(), {});
  m_status.setAttr("hidden", "");
  m_statusView.reset();
}

// --- the watchdog ---

void ScreenPlayer::armWatchdog(Watchdog kind) {
  // The same kind for the same attempt keeps its running allowance, so repeated buffering events
  // cannot put the deadline off.
  if (m_watchdogKind == kind && m_watchdogLoad == m_load) return;
  cancelWatchdog();
  m_watchdogKind = kind;
  m_watchdogLoad = m_load;
  m_watchdogRemaining = kind == Watchdog::Startup ? kStartupWatchdogMs : kBufferingWatchdogMs;
  // onVisibility doubles as the starter. On a hidden page the watchdog stays armed with its full
  // allowance until the page is shown.
  if (!m_platform.dom.documentHidden()) onVisibility();
}

void ScreenPlayer::cancelWatchdog() {
  timers().cancel(m_watchdogTimer);
  m_watchdogTimer = 0;
  m_watchdogKind.reset();
}

// The watchdog's allowance runs only while the page is visible.
void ScreenPlayer::onVisibility() {
  if (!m_watchdogKind) return;
  double now = m_platform.clock.monotonicMs();
  if (m_platform.dom.documentHidden()) {
    if (!timers().isPending(m_watchdogTimer)) return;
    timers().cancel(m_watchdogTimer);
    // Time used so far is taken off: with 10000 ms left and 4000 ms run, 6000 ms remain for when
    // the page returns.
    m_watchdogRemaining = std::max(0.0, m_watchdogRemaining - (now - m_watchdogStartedAt));
    return;
  }
  if (timers().isPending(m_watchdogTimer)) return;
  m_watchdogStartedAt = now;
  std::uint64_t load = m_watchdogLoad;
  Watchdog kind = *m_watchdogKind;
  // The kind is cleared on firing so that armWatchdog can arm it again; the attempt number guards
  // against an error for a video already replaced.
  m_watchdogTimer = after(m_watchdogRemaining, [this, load, kind] {
    m_watchdogKind.reset();
    if (load != m_load) return;
    showError(kind == Watchdog::Startup ? "YouTube connected, but this video did not begin playing."
                                        : "This video stopped loading and did not recover.");
  });
}

// --- too small a window ---

bool ScreenPlayer::fits() const {
  if (!m_manifest || !m_options.stage.rect) return true;
  PixelRect screen = mapRect(m_options.stage.rect(), m_manifest->rig.screen);
  Size root = m_platform.dom.clientSize(m_options.root);
  // Measures the rig's full-size screen, not the current placement, so shrinking the screen by
  // hand never suspends the video. It must also lie wholly inside the root, since a stage larger
  // than the root can push it past an edge.
  return screen.width >= kSmallestPlayablePx && screen.height >= kSmallestPlayablePx && screen.left >= 0 &&
         screen.top >= 0 && screen.left + screen.width <= root.width && screen.top + screen.height <= root.height;
}

void ScreenPlayer::fitCheck() {
  if (!m_manifest || m_destroyed) return;
  if (m_drag) m_drag->cancel();  // a stage resize ends any drag
  if (!fits()) {
    m_tooSmall = true;
    if (m_video || m_pending)
      hold();
    else {
      m_panel->setProviderNotice(std::string(kNothingFitsNotice));
      m_panel->setPlaybackAvailable(false, kNothingFitsPlay);
    }
    showTrigger();
    layOut();
    return;
  }
  layOut();
  bool wasTooSmall = m_tooSmall;
  m_tooSmall = false;
  m_panel->setProviderNotice(std::nullopt);
  m_panel->setPlaybackAvailable(true);
  // Moved to a local because play clears m_pending while it still uses the selection passed in.
  std::optional<ScreenSelection> pending = std::move(m_pending);
  m_pending.reset();
  if (m_held) release();
  showTrigger();
  if (pending) {
    play(*pending, 0, true, m_origin, m_joined);
  } else if (wasTooSmall && m_video && !m_revealed) {
    // A video that became ready during the hold was not uncovered, as reveal refused; it is
    // uncovered now that m_tooSmall is down.
    reveal();
  }
}

void ScreenPlayer::hold() {
  if (m_video && !m_held) {
    // Taken only on the first hold: later resizes in a small window must not overwrite the
    // position or the wish to resume with paused values. m_held is raised before pause so that the
    // resulting state is handled as a hold.
    m_heldPosition = m_video->currentTime();
    m_resumeAfterHold = m_expecting || m_lastState == player_state::kPlaying || m_lastState == player_state::kBuffering;
    m_held = true;
    m_video->pause();
    cancelWatchdog();
  }
  m_held = m_held || m_video != nullptr;
  m_root.addClass("immersive-screen--provider-suspended");
  m_root.setAttr("data-immersive-provider", "suspended");
  setStatus(kSuspendedKicker, kSuspendedText, false);
  m_panel->setProviderNotice(std::string(kSuspendedText));
  m_panel->setPlaybackAvailable(false, kNothingFitsPlay);
  updatePlayingPresentation();
  if (m_held) announce();
}

void ScreenPlayer::release() {
  m_held = false;
  m_root.removeClass("immersive-screen--provider-suspended");
  m_root.removeAttr("data-immersive-provider");
  if (m_revealed) clearStatus();
  if (m_video) {
    m_video->seekTo(m_heldPosition);
    if (m_resumeAfterHold && !m_pending) {
      m_expecting = true;
      m_video->play();
    }
  }
  updatePlayingPresentation();
  announce();
}

// --- announcing what the person watches ---

bool ScreenPlayer::canAnnounce() const {
  // m_engaged asks for a real playing or paused state, so a video still loading is not shown to
  // others. Turning sharing off, leaving the seat or losing the video each fail the test, and the
  // next announce then withdraws the announcement.
  return m_seated && m_sharing && m_engaged && m_video && m_selection && !m_destroyed;
}

void ScreenPlayer::startAnnouncing() {
  if (!canAnnounce()) return stopAnnouncing();
  // Sends at once, then periodically; a running timer is left alone so state changes do not shift
  // its beat.
  announce();
  if (!timers().isPending(m_announceTimer)) m_announceTimer = every(kAnnouncePeriodMs, [this] { announce(); });
}

void ScreenPlayer::announce() {
  if (!canAnnounce()) return stopAnnouncing();
  presence::Watching watching;
  watching.videoId = m_selection->videoId;
  watching.title = m_selection->title;
  watching.channel = m_selection->channel;
  watching.live = m_selection->live;
  watching.position = m_held ? m_heldPosition : m_video->currentTime();
  watching.playing = !m_held && (m_lastState == player_state::kPlaying || m_lastState == player_state::kBuffering);
  watching.rate = m_video->playbackRate();
  // Stamped with the same clock that join subtracts from; the local clock is a fallback.
  watching.sampledAt = m_options.serverNow ? m_options.serverNow() : m_platform.clock.nowMs();
  m_announced = true;
  if (m_options.onWatchingChange) m_options.onWatchingChange(watching);
}

void ScreenPlayer::stopAnnouncing() {
  timers().cancel(m_announceTimer);
  m_announceTimer = 0;
  // Withdraws only what was announced, so repeated calls send one nullopt. The flag drops before
  // the callback.
  if (!m_announced) return;
  m_announced = false;
  if (m_options.onWatchingChange && !m_destroyed) m_options.onWatchingChange(std::nullopt);
}

// --- what the panel asks ---

void ScreenPlayer::onPlayPause() {
  // Neither play nor pause reaches a held player, since release decides from the saved wish; the
  // panel explains instead.
  if (m_held || m_tooSmall) {
    m_panel->setProviderNotice(std::string(m_selection || m_pending ? kSuspendedText : kNothingFitsNotice));
    return;
  }
  if (!m_video) return;
  if (m_lastState == player_state::kPlaying || m_lastState == player_state::kBuffering) {
    m_expecting = false;
    cancelWatchdog();
    m_video->pause();
  } else {
    // m_expecting records what the person wants ahead of the player's answer, so hold and the
    // watchdog act on it in the meantime.
    m_expecting = true;
    armWatchdog(m_engaged ? Watchdog::Buffering : Watchdog::Startup);
    m_video->play();
  }
}

void ScreenPlayer::onVolume(double value, double restore) {
  bool wasMuted = m_audio.muted;
  if (!m_video) {
    if (!m_selection) return;
    // Without a player the levels wait in m_audio for the next one. Value 0 with restore 0.6 gives
    // volume 0.6, muted; restore 0 keeps the earlier volume.
    m_audio = value <= 0 ? AudioLevels{restore > 0 ? restore : m_audio.volume, true} : AudioLevels{value, false};
    m_panel->setVolume(m_audio);
  } else {
    m_video->setVolume(value);
    if (value <= 0 && restore > 0) m_video->restoreVolume(restore);
    m_audio = m_video->audio();
    m_panel->setVolume(m_audio);
  }
  if (m_audio.muted != wasMuted) report(m_audio.muted ? "screen muted" : "screen unmuted");
}

void ScreenPlayer::onMuteToggle() {
  if (m_video) {
    m_video->setMuted(!m_video->audio().muted);
    m_audio = m_video->audio();
  } else {
    m_audio.muted = !m_audio.muted;
  }
  m_panel->setVolume(m_audio);
  report(m_audio.muted ? "screen muted" : "screen unmuted");
}

void ScreenPlayer::onSharingChange(bool sharing) {
  if (!m_seated) return;
  // The flag is set before announcing starts, as canAnnounce reads it. Storage keeps 1 or 0, which
  // readSharing looks up when the next player is constructed.
  m_sharing = sharing;
  (void)m_platform.storage.set(kOpenWatchingKey, sharing ? "1" : "0");
  report(sharing ? "screen sharing enabled" : "screen sharing disabled");
  m_panel->setShared(sharing);
  if (sharing)
    startAnnouncing();
  else
    stopAnnouncing();
}

void ScreenPlayer::onLinkDetails(const std::string& videoId, const std::string& title,
                                 std::optional<std::string> channel) {
  // Details may come after the person chose something else; an id that no longer matches is
  // ignored.
  if (!m_selection || m_selection->videoId != videoId) return;
  m_selection->title = title;
  m_selection->channel = std::move(channel);
  m_panel->setSelection(m_selection);
  if (m_screenElement) m_screenElement.setAttr("aria-label", title + " screen");
  if (m_video && m_video->frame()) m_platform.dom.setAttribute(m_video->frame(), "title", title + " on YouTube");
  // Before the reveal the title is the cover text; afterwards setStatus would cover the picture
  // again.
  if (!m_revealed) setStatus("", title, false);
  if (m_announced) announce();
}

void ScreenPlayer::onSeek(double seconds) {
  if (m_held || m_tooSmall) {
    m_panel->setProviderNotice(std::string(kSuspendedText));
    return;
  }
  if (!m_video) return;
  m_video->seekTo(seconds);
  refreshProgress();
  if (m_announced) announce();
}

void ScreenPlayer::refreshProgress() {
  if (!m_panel->isOpen()) return;
  if (m_held)
    m_panel->setProgress(m_heldPosition, m_video ? m_video->duration() : 0);
  else if (m_video)
    m_panel->setProgress(m_video->currentTime(), m_video->duration());
}

// --- turning the screen off ---

void ScreenPlayer::restore(bool immediately) {
  // A choice waiting without any player is given up as well. Stopping returns early below, so a
  // second call cannot start a second takedown.
  if (m_pending && !m_video && !m_loading) m_pending.reset();
  if (m_destroyed || m_state == ScreenState::Inactive || m_state == ScreenState::Unavailable ||
      m_state == ScreenState::Stopping)
    return;
  stopAnnouncing();
  closePanel();
  // Only these three states have something on the wall. closePanel has already turned Ready into
  // Inactive, so that case ends here with the focus back on the trigger.
  if (m_state != ScreenState::Loading && m_state != ScreenState::Live && m_state != ScreenState::Error) {
    setState(ScreenState::Inactive);
    m_platform.dom.focus(m_trigger.id());
    return;
  }
  if (m_selection) report("screen stopped");
  cancelWatchdog();
  timers().cancel(m_revealTimer);
  timers().cancel(m_wakeTimer);
  // Retires callbacks before the fade, so nothing the player reports while it dies down can change
  // the state.
  ++m_load;
  m_loading.reset();
  setState(ScreenState::Stopping);
  m_revealed = false;
  showTrigger();
  m_panel->setSelection(std::nullopt);
  m_root.addClass("immersive-screen--departing");
  if (m_screenElement) m_screenElement.addClass("immersive-screen-player--asleep");
  if (m_video && !immediately) m_video->fadeToSilent(kSilenceFadeMs);
  // The player stays until finish runs, so that the fade can be heard out. Focus returns to the
  // trigger because the elements that might have held it are gone.
  auto finish = [this] {
    m_takedownTimer = m_takedownClassTimer = 0;
    teardownVideo();
    removeScreen();
    m_selection.reset();
    m_pending.reset();
    if (m_options.setRoomAudioDucked) m_options.setRoomAudioDucked(false);
    if (m_options.setCameraImmersive) m_options.setCameraImmersive(false);
    m_root.removeAttr("data-immersive-provider");
    setState(ScreenState::Inactive);
    m_platform.dom.focus(m_trigger.id());
  };
  if (immediately) return finish();
  if (reducedMotion()) {
    m_takedownTimer = after(kReducedTakedownMs, finish);
    return;
  }
  m_takedownClassTimer = after(kTakedownClassMs, [this] {
    if (m_screenElement) m_screenElement.addClass("immersive-screen-player--takedown");
  });
  m_takedownTimer = after(kTakedownMs, finish);
}

void ScreenPlayer::setSeated(bool seated) {
  if (seated == m_seated) return;
  m_seated = seated;
  timers().cancel(m_hoverOpen);
  timers().cancel(m_hoverClose);
  if (!seated) {
    // restore returns at once while Stopping, so a takedown already under way is finished here
    // without its timers.
    if (m_state == ScreenState::Stopping) {
      timers().cancel(m_takedownTimer);
      timers().cancel(m_takedownClassTimer);
      teardownVideo();
      removeScreen();
      m_selection.reset();
      if (m_options.setCameraImmersive) m_options.setCameraImmersive(false);
      setState(ScreenState::Inactive);
    } else {
      restore(true);
    }
    // restore may have returned early, with the panel still open for instance, so these run
    // regardless. Unavailable is kept, as leaving the seat does not repair the manifest.
    stopAnnouncing();
    closePanel();
    cancelWatchdog();
    if (m_state != ScreenState::Unavailable) setState(ScreenState::Inactive);
  }
  showTrigger();
}

void ScreenPlayer::report(std::string event, std::optional<VideoOrigin> origin) {
  if (m_options.productActionSink) m_options.productActionSink({std::move(event), std::move(origin)});
}

bool ScreenPlayer::reducedMotion() { return m_platform.page.matchesMedia("(prefers-reduced-motion: reduce)"); }

// Sharing is on unless 0 was stored: an absent value compares unequal and counts as yes.
bool ScreenPlayer::readSharing() { return m_platform.storage.get(kOpenWatchingKey) != std::optional<std::string>("0"); }

}  // namespace lanternby::screen
