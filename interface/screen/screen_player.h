// ScreenPlayer: the room's shared screen. It loads the room's immersive manifest, owns the
// trigger in the top bar and the media panel, creates and ends video players, hangs the screen
// on the rear wall, watches for videos that never start or stall, holds the video while the
// window is too small, ducks the room music while a video plays, announces what the person
// watches (when they share it) and tunes in to what someone else watches.
//
// Every asynchronous step belongs to one load (a generation number): the results of an older
// load are dropped and its player ended. Timers are the region's and end with it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/core/presence/records.h"
#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/sound/product_events.h"
#include "immersive_manifest.h"
#include "media_catalogue.h"
#include "media_panel.h"
#include "screen_frame_drag.h"
#include "screen_placement.h"
#include "screen_video.h"

namespace lanternby::screen {

enum class ScreenState { Unavailable, Inactive, Ready, Loading, Live, Error, Stopping };
std::string_view screenStateName(ScreenState state);

inline constexpr char kOpenWatchingKey[] = "lanternby:open-watching:v1";

// The stage the plate lies on: its rectangle now, and a way to hear when it changes.
struct ScreenStage {
  std::function<StagePixels()> rect;
  std::function<Registration(std::function<void()>)> onResize;
};

struct ScreenPlayerOptions {
  NodeId root = 0;
  ScreenStage stage;
  NodeId topBar = 0;          // the trigger goes in here,
  NodeId beforeInTopBar = 0;  // before this element (the exit button); 0 appends
  // Or the top bar places the trigger itself (and the returned operation takes it out).
  std::function<std::function<void()>(NodeId trigger)> placeTrigger;
  std::string manifestUrl;  // empty: the room has no screen
  std::function<void(bool)> setRoomAudioDucked;
  std::function<void(sound::AudioChannel*)> setScreenAudioChannel;
  std::function<void(bool)> setCameraImmersive;
  std::function<void(const std::optional<presence::Watching>&)> onWatchingChange;
  std::function<double()> serverNow;
  std::string preview;  // "chooser", "live", "error" or empty
  bool initiallySeated = true;
  std::string apiBase;                   // where the bridge page is served (inside the host)
  UpdateReadiness* readiness = nullptr;  // the open panel holds "room-dialog"
  ScreenPorts* ports = nullptr;          // what openScreenVideo plays through (needed without a factory)
  ScreenVideoFactory playerFactory;      // default: openScreenVideo
  sound::ProductEventSink productActionSink;
};

class ScreenPlayer : public ui::Region {
 public:
  static constexpr double kManifestLimitMs = 10000;
  static constexpr double kSmallestPlayablePx = 200;
  static constexpr double kRevealAtLatestMs = 5000;
  static constexpr double kStartupWatchdogMs = 20000;
  static constexpr double kBufferingWatchdogMs = 30000;
  static constexpr double kAnnouncePeriodMs = 5000;
  static constexpr double kProgressPeriodMs = 1000;
  static constexpr double kHoverOpenMs = 200;
  static constexpr double kHoverCloseMs = 300;
  static constexpr double kWakeMs = 340;
  static constexpr double kSilenceFadeMs = 260;
  static constexpr double kTakedownClassMs = 450;
  static constexpr double kTakedownMs = 820;
  static constexpr double kReducedTakedownMs = 260;

  ScreenPlayer(Platform& platform, ScreenPlayerOptions options);
  ~ScreenPlayer() override;

  // Runs done once the manifest has loaded or been found unavailable (at once if it has).
  void whenReady(std::function<void()> done);
  ScreenState state() const { return m_state; }
  void open(bool focusFirst = true);
  void restore(bool immediately = false);
  void join(const presence::Watching& watching);
  void setSeated(bool seated);

  const MediaPanel* panel() const { return m_panel.get(); }
  NodeId trigger() const { return m_trigger.id(); }
  const std::optional<ScreenSelection>& selection() const { return m_selection; }
  ScreenVideo* video() const { return m_video.get(); }
  const Placement& placement() const { return m_placement; }
  const std::optional<ImmersiveManifest>& manifestForTesting() const { return m_manifest; }

 private:
  enum class Watchdog { Startup, Buffering };

  void loadManifest();
  void manifestLoaded(Result<ImmersiveManifest> manifest);
  void setState(ScreenState state);
  void showTrigger();
  void onTriggerClick();
  void openPanel(bool focus);
  void closePanel();
  void scheduleHoverOpen();
  void scheduleHoverClose();

  void play(const ScreenSelection& selection, double startAt, bool initiallyPlaying, std::optional<VideoOrigin> origin,
            bool joined);
  void buildScreen(const ScreenSelection& selection);
  void playerReady(std::uint64_t load, double startAt, bool autoplay);
  void playerFailed(std::uint64_t load, const Error& error);
  void onPlayerState(std::uint64_t load, int state);
  void reveal();
  void showError(const std::string& message);
  void teardownVideo();
  void removeScreen();
  void armWatchdog(Watchdog kind);
  void cancelWatchdog();
  void onVisibility();
  void updatePlayingPresentation();
  void refreshProgress();

  bool fits() const;
  void fitCheck();
  void hold();
  void release();
  void layOut();

  void startAnnouncing();
  void stopAnnouncing();
  void announce();
  bool canAnnounce() const;

  void onPlayPause();
  void onVolume(double value, double restore);
  void onMuteToggle();
  void onSharingChange(bool sharing);
  void onLinkDetails(const std::string& videoId, const std::string& title, std::optional<std::string> channel);
  void onSeek(double seconds);
  void report(std::string event, std::optional<VideoOrigin> origin = std::nullopt);
  void setTint(const ScreenSelection& selection);
  void setStatus(const std::string& kicker, const std::string& text, bool withButtons);
  void clearStatus();

  bool reducedMotion();
  bool readSharing();

  Platform& m_platform;
  ScreenPlayerOptions m_options;
  Liveness m_liveness;
  ScreenState m_state = ScreenState::Inactive;
  bool m_manifestSettled = false;
  std::vector<std::function<void()>> m_readyWaiters;
  std::optional<ImmersiveManifest> m_manifest;
  bool m_seated = true;
  bool m_destroyed = false;

  ui::Element m_root, m_trigger;
  std::unique_ptr<MediaPanel> m_panel;
  std::unique_ptr<ui::Region> m_screen;  // the screen, glow, foreground and frame while one hangs
  std::unique_ptr<ui::Region> m_statusView;
  std::unique_ptr<ScreenFrameDrag> m_drag;
  ui::Element m_screenElement, m_mount, m_status, m_glow, m_foreground, m_frame;

  std::optional<ScreenSelection> m_selection;
  std::optional<VideoOrigin> m_origin;
  bool m_joined = false;
  bool m_playbackReported = false;
  std::unique_ptr<ScreenVideo> m_video;    // ready
  std::unique_ptr<ScreenVideo> m_loading;  // pending
  Registration m_audioFollow;
  AudioLevels m_audio;  // carried from one video to the next
  int m_lastState = player_state::kUnstarted;
  bool m_startedOnce = false;
  bool m_countsPlaying = false;
  bool m_pausedSincePlaying = false;
  bool m_sharing = true;
  bool m_engaged = false;
  bool m_expecting = false;
  bool m_revealed = false;
  bool m_autoplayRefused = false;
  bool m_tooSmall = false;
  bool m_held = false;
  double m_heldPosition = 0;
  bool m_resumeAfterHold = false;
  std::optional<ScreenSelection> m_pending;
  std::uint64_t m_load = 0;
  bool m_foregroundLoaded = false;
  bool m_recorded = false;
  bool m_announced = false;
  Placement m_placement;

  ui::Timers::Key m_announceTimer = 0, m_progressTimer = 0, m_revealTimer = 0, m_wakeTimer = 0;
  ui::Timers::Key m_hoverOpen = 0, m_hoverClose = 0, m_takedownTimer = 0, m_takedownClassTimer = 0;
  ui::Timers::Key m_watchdogTimer = 0;
  std::optional<Watchdog> m_watchdogKind;
  std::uint64_t m_watchdogLoad = 0;
  double m_watchdogRemaining = 0, m_watchdogStartedAt = 0;
  bool m_closePostponed = false;
  Registration m_roomDialog;
  std::function<void()> m_unplaceTrigger;
  Registration m_stageResize;
};

}  // namespace lanternby::screen
