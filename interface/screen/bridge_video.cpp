/*
 * Builds an iframe that holds the bridge page and exchanges JSON messages with it. Commands go out
 * through send, which stamps source, channel and type; replies come in through receive, which
 * drops foreign messages and updates the cached time, state and audio. The page announces itself
 * with bridge-ready and gets init in return, and its later ready opens the player. Audio goes as
 * one message or as separate volume and mute messages, according to what bridge-ready declared.
 */
#include "bridge_video.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "interface/core/service/service_boundary.h"

namespace lanternby::screen {

namespace {

// 16 random bytes become 32 hex digits, high half first: byte 0xA7 gives "a7".
std::string randomChannel(Random& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// Missing, non-numeric and non-finite values give the fallback, so NaN never gets into the
// player's figures.
double number(const Json& object, const char* key, double fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : fallback;
}

}  // namespace

std::string originOf(std::string_view address) {
  std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  // The search begins past the "://", whose own slashes would otherwise end the origin; with no
  // later delimiter, npos keeps the whole address.
  std::size_t end = address.find_first_of("/?#", scheme + 3);
  std::string_view origin = address.substr(0, end);
  if (origin.size() <= scheme + 3) return {};
  return std::string(origin);
}

BridgeVideo::BridgeVideo(Platform& platform, Frames& frames, NodeId mountNode, ScreenVideoOptions options,
                         ScreenVideoDone done, const std::string& apiBase)
    : ScreenVideoBase(platform, frames, mountNode, std::move(options), std::move(done)),
      m_channel(randomChannel(platform.random)),
      m_origin(originOf(apiBase)) {
  std::string base = apiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The channel rides in the fragment, which a browser leaves out of the HTTP request. Trailing
  // slashes were stripped because the path brings its own.
  std::string address = base + service::path::kYoutubePlayer + "?protocol=3#" + m_channel;
  std::string title = (m_options.title.empty() ? std::string("Video") : m_options.title) + " on YouTube";
  ui::Element frame = el("iframe", {{"class", "immersive-screen-player__host"},
                                    {"data-native-player", "true"},
                                    {"title", title},
                                    {"allow", "autoplay; encrypted-media; picture-in-picture; fullscreen"},
                                    {"referrerpolicy", "strict-origin-when-cross-origin"},
                                    {"allowfullscreen", true},
                                    {"src", address}});
  setRoot(frame);
  m_platform.dom.replaceChildren(mountNode, {});
  mount(adopt(mountNode));
  // The frame is recorded before listening starts, because receive answers a bridge-ready through
  // frame().
  setFrame(frame.id());
  own(m_frames.listen(frame.id(), [this](const FrameMessage& message) { receive(message); }));
}

BridgeVideo::~BridgeVideo() {
  // Sent here because the channel and origin belong to this class and are gone by the time the
  // base destructor runs.
  if (frame() && !m_destroySent) {
    m_destroySent = true;
    send("destroy");
  }
}

void BridgeVideo::send(std::string_view type, Json fields) {
  if (!frame() || m_origin.empty()) return;
  fields["source"] = kBridgeSource;
  fields["channel"] = m_channel;
  fields["type"] = std::string(type);
  m_frames.post(frame(), writeJson(fields), m_origin);
}

void BridgeVideo::receive(const FrameMessage& message) {
  if (message.origin != m_origin) return;
  std::optional<Json> parsed = parseJson(message.json);
  if (!parsed || !parsed->is_object()) return;
  const Json& data = *parsed;
  if (jsonText(data, "source") != std::optional<std::string>(kBridgeSource) ||
      jsonText(data, "channel") != std::optional<std::string>(m_channel))
    return;
  std::string type = jsonText(data, "type").value_or("");
  if (type == "bridge-ready") {
    auto capabilities = data.find("capabilities");
    bool atomic = false;
    if (capabilities != data.end() && capabilities->is_array())
      for (const Json& capability : *capabilities) atomic |= capability.is_string() && capability == "atomic-audio";
    // Worked out again on each announcement, while init goes once. Protocol 1 gets separate
    // messages even if it lists the capability.
    m_atomicAudio = number(data, "protocol", 0) >= 2 && atomic;
    if (!m_initSent) {
      m_initSent = true;
      send("init", {{"videoId", m_options.videoId}, {"title", m_options.title}});
    }
  } else if (type == "ready") {
    if (isReady()) {  // a second "ready" means the bridge started over: this player is done
      reset();
      return;
    }
    becomeReady();
  } else if (type == "metrics") {
    // Negative times are raised to 0. A reported volume of 0 becomes a mute at the last audible
    // volume inside reconcile.
    m_currentTime = std::max(0.0, number(data, "currentTime", 0));
    m_duration = std::max(0.0, number(data, "duration", 0));
    setRawRate(number(data, "playbackRate", 1));
    noteState(static_cast<int>(number(data, "state", -1)));
    m_audio.reconcile(number(data, "volume", 1), jsonIsTrue(data, "muted"));
  } else if (type == "state") {
    int state = static_cast<int>(number(data, "state", -1));
    noteState(state);
    if (m_options.onState) m_options.onState(state);
  } else if (type == "error") {
    int code = static_cast<int>(number(data, "code", 0));
    if (m_options.onError) m_options.onError(code);
    if (!isReady()) failBeforeReady(makeError(cannotPlayError(code)));
  } else if (type == "autoplay-blocked") {
    if (m_options.onAutoplayBlocked) m_options.onAutoplayBlocked();
  }
}

void BridgeVideo::seekTo(double seconds) {
  double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  // Stored without waiting for metrics, so currentTime() answers with the target at once.
  m_currentTime = at;
  send("seek", {{"seconds", at}});
}

void BridgeVideo::sendAudio(bool volumeChanged) {
  AudioLevels levels = m_audio.get();
  if (m_atomicAudio) {
    send("audio", {{"value", levels.volume}, {"muted", levels.muted}});
    return;
  }
  // When unmuting, the volume goes first, so that sound returns at the stored level; muting needs
  // no volume.
  if (volumeChanged || !levels.muted) send("volume", {{"value", levels.volume}});
  send("mute", {{"muted", levels.muted}});
}

void BridgeVideo::setVolume(double volume) {
  m_audio.setVolume(volume);
  // The message carries the requested volume while m_audio keeps the audible one: after 0.4, a
  // call with 0 sends value 0 and muted true but stores 0.4 muted.
  double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0;
  if (m_atomicAudio) {
    send("audio", {{"value", v}, {"muted", v == 0}});
  } else {
    send("volume", {{"value", v}});
    send("mute", {{"muted", v == 0}});
  }
}

void BridgeVideo::setMuted(bool muted) {
  m_audio.setMuted(muted);
  sendAudio(false);
}

void BridgeVideo::restoreVolume(double volume) {
  if (!(std::isfinite(volume) && volume > 0)) return;
  m_audio.restoreVolume(volume);
  if (m_atomicAudio)
    send("audio", {{"value", m_audio.get().volume}, {"muted", m_audio.get().muted}});
  else
    send("volume", {{"value", m_audio.get().volume}});
}

// Leaves m_audio alone, so the steps of a fade do not overwrite the volume that unmuting returns
// to.
void BridgeVideo::sendFadeVolume(double volume) { send("volume", {{"value", volume}}); }

void BridgeVideo::sendMuted() {
  // Says muted whatever m_audio holds at this moment, and with atomic audio sends the stored
  // volume, not the faded one.
  if (m_atomicAudio)
    send("audio", {{"value", m_audio.get().volume}, {"muted", true}});
  else
    send("mute", {{"muted", true}});
}

}  // namespace lanternby::screen
