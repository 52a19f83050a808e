/*
 * Plays a video through the page's player API in an element inside the mount. The constructor
 * builds the elements and asks for the API; once that has loaded, createPlayer makes the player,
 * and its events then lead to onReady, onState or a failure. Commands and readings pass through
 * command() and reading(), which send nothing or give NaN while m_player is 0, so callers need no
 * check of their own. The setters write m_audio and then tell the player, while reconcileAudio
 * goes the other way and feeds m_audio the player's own readings.
 */
#include "browser_video.h"

#include <algorithm>
#include <cmath>

namespace lanternby::screen {

namespace {
int g_nextHost = 1;  // host element ids, unique in the page
}

// The enlargement is the smallest of the device ratio and the two factors that reach 1920 and
// 1080; the 200 px floor is applied last. For 640 × 360 at ratio 2 it is min(2, 3, 3) = 2, so the
// frame is 1280 × 720 with scale 0.5.
SharpLayout sharpLayout(double w, double h, double devicePixelRatio) {
  // The negated test also catches NaN. An empty size comes back unscaled, so nothing below divides
  // by zero.
  if (!(w > 0 && h > 0)) return {w, h, 1, 1};
  double ratio = std::isfinite(devicePixelRatio) ? std::max(1.0, devicePixelRatio) : 1;
  double a = std::max(std::min({ratio, 1920 / w, 1080 / h}), 200 / std::min(w, h));
  SharpLayout layout;
  layout.width = std::round(w * a);
  layout.height = std::round(h * a);
  // Derived from the rounded size, so that the scaled frame still covers the container; the two
  // axes can differ slightly.
  layout.scaleX = w / layout.width;
  layout.scaleY = h / layout.height;
  return layout;
}

BrowserVideo::BrowserVideo(Platform& platform, ScreenPorts& ports, NodeId mountNode, ScreenVideoOptions options,
                           ScreenVideoDone done, const std::string& playerApiUrl)
    : ScreenVideoBase(platform, ports.frames, mountNode, std::move(options), std::move(done)), m_service(ports.videos) {
  m_hostId = "immersive-screen-player-host-" + std::to_string(g_nextHost++);
  // The container holds what the player builds; the host element is replaced by its frame.
  setRoot(el("div", {{"class", "immersive-screen-player__api"}},
             {el("div", {{"class", "immersive-screen-player__host"}, {"id", m_hostId}})}));
  m_platform.dom.replaceChildren(mountNode, {});
  mount(adopt(mountNode));
  // The callback captures this, so its registration is a member that endPlayer resets.
  m_apiLoad = m_service.loadApi(playerApiUrl, [this](ApiLoadOutcome outcome) {
    if (outcome == ApiLoadOutcome::Loaded) return createPlayer();
    if (outcome == ApiLoadOutcome::ScriptFailed) m_service.forgetPendingApi();
    failBeforeReady(makeError(outcome == ApiLoadOutcome::NoConstructor ? kNoConstructorError : kApiLoadError));
  });
}

BrowserVideo::~BrowserVideo() { endPlayer(); }

void BrowserVideo::endPlayer() {
  m_apiLoad.reset();
  // m_player is zeroed before destroy runs, so repeated calls destroy the player once, and a
  // command sent meanwhile finds no player.
  if (m_player) m_service.destroy(std::exchange(m_player, 0));
}

void BrowserVideo::createPlayer() {
  std::string origin = m_platform.page.location().origin;
  // Autoplay stays 0 whatever the options say, because playback is started by a Play command.
  // enablejsapi is what lets the page command the frame.
  Json vars = {{"autoplay", 0},       {"controls", 0},    {"disablekb", 1},   {"enablejsapi", 1}, {"fs", 0},
               {"iv_load_policy", 3}, {"origin", origin}, {"playsinline", 1}, {"rel", 0}};
  VideoPlayerEvents events;
  events.onReady = [this] { onReady(); };
  events.onState = [this](int state) { onState(state); };
  // The caller hears each error code; only before readiness does an error also fail the opening.
  events.onError = [this](int code) {
    if (m_options.onError) m_options.onError(code);
    if (!isReady()) failBeforeReady(makeError(cannotPlayError(code)));
  };
  events.onAutoplayBlocked = [this] {
    if (m_options.onAutoplayBlocked) m_options.onAutoplayBlocked();
  };
  VideoPlayerCreated created = m_service.create(m_hostId, m_options.videoId, writeJson(vars), std::move(events));
  if (!created.player) {
    failBeforeReady(makeError(created.error.empty() ? kCreateError : created.error));
    return;
  }
  m_player = created.player;
}

void BrowserVideo::onReady() {
  // A second ready event would add another size watch and more caption timers.
  if (isReady()) return;
  NodeId frame = m_service.frame(m_player);
  if (frame) {
    std::string title = (m_options.title.empty() ? std::string("Video") : m_options.title) + " on YouTube";
    m_platform.dom.setAttribute(frame, "title", title);
    m_platform.dom.setAttribute(frame, "allow", "autoplay; encrypted-media; picture-in-picture; fullscreen");
    m_platform.dom.setAttribute(frame, "referrerpolicy", "strict-origin-when-cross-origin");
    // The frame is larger than the mount and scaled down; shrinking it towards the top left corner
    // keeps it aligned, which the default centre origin would not.
    m_platform.dom.setStyle(frame, "transform-origin", "0 0");
  }
  setFrame(frame);
  unloadCaptions();
  // Captions can appear after readiness, so the request is repeated here and at each playing
  // state.
  after(250, [this] { unloadCaptions(); });
  after(1000, [this] { unloadCaptions(); });
  layOutSharp();
  own(m_platform.dom.watchSize(m_mount, [this](DomEvent&) { layOutSharp(); }));
  double volume = reading(VideoReading::Volume);
  bool muted = reading(VideoReading::Muted) != 0;
  m_audio = AudioState(std::isfinite(volume) ? volume / 100 : 1, muted);
  noteState(playbackState());
  // Has to stay the last statement, since members may be gone afterwards.
  becomeReady();  // may destroy this handle
}

// Before readiness m_audio has no starting level yet, so reconciling is skipped, but the state is
// still noted and passed on.
void BrowserVideo::onState(int state) {
  if (state == player_state::kPlaying) unloadCaptions();
  noteState(state);
  if (isReady()) reconcileAudio();
  if (m_options.onState) m_options.onState(state);
}

void BrowserVideo::unloadCaptions() {
  if (!m_platform.dom.documentHidden()) command(VideoCommand::UnloadCaptions);
}

// Runs at readiness and at each size change of the mount, reading the device ratio anew. The sizes
// are already whole, so the cast in px loses nothing.
void BrowserVideo::layOutSharp() {
  NodeId frame = this->frame();
  if (!frame) return;
  Size size = m_platform.dom.clientSize(m_mount);
  SharpLayout layout = sharpLayout(size.width, size.height, m_platform.page.devicePixelRatio());
  if (!(layout.width > 0)) return;
  auto px = [](double value) { return std::to_string(static_cast<long long>(value)) + "px"; };
  m_platform.dom.setStyle(frame, "width", px(layout.width));
  m_platform.dom.setStyle(frame, "height", px(layout.height));
  m_platform.dom.setStyle(frame, "transform",
                          "scale(" + std::to_string(layout.scaleX) + ", " + std::to_string(layout.scaleY) + ")");
}

void BrowserVideo::reconcileAudio() {
  double volume = reading(VideoReading::Volume);
  m_audio.reconcile(std::isfinite(volume) ? volume / 100 : 1, reading(VideoReading::Muted) != 0);
}

void BrowserVideo::command(VideoCommand command, double value) {
  if (m_player) m_service.command(m_player, command, value);
}

// NaN stands for "no reading"; the getters below turn it into 0 for times, kUnstarted for the
// state and 1 for the rate.
double BrowserVideo::reading(VideoReading which) const {
  return m_player ? m_service.read(m_player, which) : std::nan("");
}

double BrowserVideo::currentTime() const {
  double value = reading(VideoReading::CurrentTime);
  return std::isfinite(value) ? std::max(0.0, value) : 0;
}

double BrowserVideo::duration() const {
  double value = reading(VideoReading::Duration);
  return std::isfinite(value) ? std::max(0.0, value) : 0;
}

int BrowserVideo::playbackState() const {
  double value = reading(VideoReading::State);
  return std::isfinite(value) ? static_cast<int>(value) : player_state::kUnstarted;
}

double BrowserVideo::playbackRate() const {
  double value = reading(VideoReading::PlaybackRate);
  return std::isfinite(value) && value >= 0.25 && value <= 2 ? value : 1;
}

void BrowserVideo::sendPlay() { command(VideoCommand::Play); }

// Negative, infinite and NaN targets all seek to the start.
void BrowserVideo::seekTo(double seconds) {
  command(VideoCommand::Seek, std::isfinite(seconds) && seconds > 0 ? seconds : 0);
}

// The player counts in hundredths, so 0.456 is sent as 46. A level of 0 mutes and a higher one
// unmutes, so this also ends an earlier mute.
void BrowserVideo::setVolume(double volume) {
  m_audio.setVolume(volume);
  double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0;
  command(VideoCommand::SetVolume, std::round(v * 100));
  command(v == 0 ? VideoCommand::Mute : VideoCommand::UnMute);
}

// When unmuting, the kept volume is sent first, so that sound does not return at whatever level
// the player last had.
void BrowserVideo::setMuted(bool muted) {
  m_audio.setMuted(muted);
  if (!muted) command(VideoCommand::SetVolume, std::round(m_audio.get().volume * 100));
  command(muted ? VideoCommand::Mute : VideoCommand::UnMute);
}

// Does not unmute: while muted, nothing is sent, and a later setMuted(false) sends the volume that
// m_audio holds.
void BrowserVideo::restoreVolume(double volume) {
  if (!(std::isfinite(volume) && volume > 0)) return;
  m_audio.restoreVolume(volume);
  if (!m_audio.get().muted) command(VideoCommand::SetVolume, std::round(m_audio.get().volume * 100));
}

// Goes to the player alone; writing fade steps to m_audio would lose the level to return to.
void BrowserVideo::sendFadeVolume(double volume) { command(VideoCommand::SetVolume, std::round(volume * 100)); }

}  // namespace lanternby::screen
