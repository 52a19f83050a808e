/*
 * Builds the room's sound and screen parts around one shared Wiring, where they find each other
 * through plain pointers that are null while a part is absent. addScreenAndSound only stores
 * factories; the parts are made when the room calls them. Order counts then: the sound panel
 * copies the music pointer in its constructor, and the screen may copy the sound button's node in
 * the same way, so music comes before the panel and the panel before the screen. The other links
 * are looked up at the moment of a call and tested for null where the part may be gone.
 */
#include "room_screen_parts.h"

#include <memory>

#include "interface/sound/sound_player.h"
#include "interface/sound/room_music.h"
#include "interface/sound/sound_panel.h"
#include "screen_player.h"
#include "watch_follower.h"

namespace lanternby::screen {

namespace {

constexpr std::string_view kSpeakerGlyph[] = {"M4.5 9.5h3l4-3.5v12l-4-3.5h-3Z", "M15.5 9.2a4 4 0 0 1 0 5.6",
                                              "M17.8 7a7 7 0 0 1 0 10"};

// What the five parts share. Each part clears its own pointer when it goes, so a later one never
// reaches a destroyed neighbour.
struct Wiring {
  ScreenAndSoundServices services;
  sound::RoomMusic* music = nullptr;
  sound::SoundPanel* panel = nullptr;
  std::unique_ptr<sound::SoundPlayer> cuePlayer;  // the room's cues; lives with the sound panel's part
  ScreenPlayer* screen = nullptr;
  // Held by value, so it is there before the first part is made and stays until the last holder of
  // the wiring goes.
  WatchFollower follower;
  // Both stay zero unless SoundPart builds a button of its own.
  NodeId controls = 0, soundButton = 0;
};

class MusicPart final : public room::RoomNeighbour {
 public:
  // Needs a manifest with a music entry, since the source and the default volume are read from it.
  MusicPart(room::RoomContext& context, std::shared_ptr<Wiring> wiring) : m_wiring(std::move(wiring)) {
    const room::RoomMusic& entry = *context.manifest.music;
    m_music = std::make_unique<sound::RoomMusic>(context.platform, ui::Element(context.platform.dom, context.root),
                                                 context.placeId, entry.src, entry.defaultVolume, [this] {
                                                   // The music is made before the panel and may change
                                                   // while there is none, hence the test.
                                                   if (m_wiring->panel) m_wiring->panel->sync();
                                                 });
    m_wiring->music = m_music.get();
  }
  // Clears only the shared pointer; the music itself goes afterwards with m_music, when the other
  // parts can no longer find it.
  ~MusicPart() override { m_wiring->music = nullptr; }

 private:
  std::shared_ptr<Wiring> m_wiring;
  std::unique_ptr<sound::RoomMusic> m_music;
};

// The sound panel under the top bar's sound button; in a room without a top bar, under a sound
// button of its own, next to which the screen's trigger goes.
class SoundPart final : public room::RoomNeighbour, public ui::Region {
 public:
  SoundPart(room::RoomContext& context, std::shared_ptr<Wiring> wiring)
      : Region(context.platform), m_wiring(std::move(wiring)) {
    sound::SoundPanelOptions options;
    // The function may be unset or may return zero; in both cases the part builds its own button.
    if (context.soundAnchor && context.soundAnchor()) {
      options.soundAnchor = context.soundAnchor();
      room::RoomContext* ctx = &context;
      // showSoundMuted is looked up at each call, so the context has to outlive the panel.
      options.onSilenceChange = [ctx](bool silent) {
        if (ctx->showSoundMuted) ctx->showSoundMuted(silent);
      };
    } else {
      ui::Element button = el("button",
                              {{"type", "button"},
                               {"class", "icon-btn icon-btn--sound"},
                               {"aria-label", "Sound"},
                               {"aria-haspopup", "true"}},
                              {icon(kSpeakerGlyph)});
      setRoot(el("div", {{"class", "room-media-controls"}}, {button}));
      mount(adopt(context.root));
      // Published for ScreenPart, which places its trigger before this button when the room offers
      // no insertBarAction.
      m_wiring->controls = root().id();
      m_wiring->soundButton = button.id();
      options.soundAnchor = button.id();
      options.onSilenceChange = [button](bool silent) mutable { button.setClass("icon-btn--muted", silent); };
    }
    options.root = context.root;
    // Copied once, here: music made after this point would not reach the panel.
    options.music = m_wiring->music;
    options.productActionSink = m_wiring->services.productEvents;
    m_panel = std::make_unique<sound::SoundPanel>(context.platform, std::move(options));
    m_wiring->panel = m_panel.get();
    m_wiring->cuePlayer = std::make_unique<sound::SoundPlayer>(context.platform);
  }
  // The shared pointer is cleared before the panel is destroyed, so a callback that runs during
  // the teardown, such as the music's sync, finds null and not a half-destroyed panel.
  ~SoundPart() override {
    m_wiring->cuePlayer.reset();
    m_wiring->panel = nullptr;
    m_panel.reset();
    m_wiring->controls = m_wiring->soundButton = 0;
  }

 private:
  std::shared_ptr<Wiring> m_wiring;
  std::unique_ptr<sound::SoundPanel> m_panel;
};

// Feeds the shared follower from the room's presence events, and gives the context two functions
// that query it: what a person is watching, and joining them.
class FollowerPart final : public room::RoomNeighbour {
 public:
  FollowerPart(room::RoomContext& context, std::shared_ptr<Wiring> wiring) : m_wiring(std::move(wiring)) {
    // The context keeps these functions, so they hold the wiring weakly: they don't prolong its
    // life, and once it is gone they answer "nothing watched" and "not joined".
    std::weak_ptr<Wiring> weak = m_wiring;
    context.watchingOffer = [weak](const std::string& personId) -> std::optional<presence::Watching> {
      auto wiring = weak.lock();
      return wiring ? wiring->follower.watchingOf(personId) : std::nullopt;
    };
    context.tuneIn = [weak](const std::string& personId) {
      auto wiring = weak.lock();
      // The screen is read at the time of the call, because ScreenPart is made after this part and
      // may go before it.
      return wiring && wiring->follower.follow(personId, std::nullopt, wiring->screen);
    };
  }
  void welcomed(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>&, double) override {
    for (const presence::Occupant& occupant : occupants) m_wiring->follower.watching(occupant.id, occupant.watching);
  }
  void sat(const presence::Occupant& occupant) override { m_wiring->follower.watching(occupant.id, occupant.watching); }
  void watching(const std::string& id, const std::optional<presence::Watching>& watching) override {
    m_wiring->follower.watching(id, watching);
  }
  void left(const std::string& id, const std::optional<std::string>&) override { m_wiring->follower.left(id); }
  void seatedChanged(bool seated) override { m_wiring->follower.setSeated(seated); }

 private:
  std::shared_ptr<Wiring> m_wiring;
};

// Translates the room's context into the options ScreenPlayer takes, so that the player needs to
// know neither the room nor the sound parts.
class ScreenPart final : public room::RoomNeighbour {
 public:
  ScreenPart(room::RoomContext& context, std::shared_ptr<Wiring> wiring) : m_wiring(std::move(wiring)) {
    room::RoomContext* ctx = &context;
    ScreenPlayerOptions options;
    options.root = context.root;
    options.stage.rect = [ctx] {
      const room::StageRect& r = ctx->stage.rect();
      return StagePixels{r.x, r.y, r.w, r.h};
    };
    options.stage.onResize = [ctx](std::function<void()> listener) {
      // The new rectangle is dropped because the player reads it through stage.rect; the returned
      // registration is handed on, so the player decides how long it listens.
      return ctx->stage.onResize([listener = std::move(listener)](const room::StageRect&) { listener(); });
    };
    if (context.insertBarAction) {
      options.placeTrigger = context.insertBarAction;
    } else {
      options.topBar = m_wiring->controls;
      options.beforeInTopBar = m_wiring->soundButton;
    }
    options.manifestUrl = context.manifest.immersive.value_or("");
    // A raw pointer is enough: m_wiring is declared before m_screen, so the wiring outlives the
    // player and its callbacks.
    Wiring* w = m_wiring.get();
    options.setRoomAudioDucked = [w](bool ducked) {
      if (w->music) w->music->setDucked(ducked);
    };
    options.setScreenAudioChannel = [w](sound::AudioChannel* channel) {
      if (w->panel) w->panel->setScreenChannel(channel);
    };
    options.setCameraImmersive = [ctx](bool immersive) { ctx->camera.setImmersive(immersive); };
    options.onWatchingChange = [ctx, w](const std::optional<presence::Watching>& watching) {
      // When nothing is watched any more, following ends too, before the room is told.
      if (!watching) w->follower.stop();
      if (ctx->presence) ctx->presence->setWatching(watching);
    };
    options.serverNow = context.serverNow;
    // The player starts as if nobody sat; seatedChanged below tells it when the user takes a seat.
    options.initiallySeated = false;
    options.apiBase = m_wiring->services.apiBase ? m_wiring->services.apiBase() : std::string();
    options.readiness = context.readiness;
    options.productActionSink = m_wiring->services.productEvents;
    options.ports = m_wiring->services.ports;
    m_screen = std::make_unique<ScreenPlayer>(context.platform, std::move(options));
    m_wiring->screen = m_screen.get();
  }
  ~ScreenPart() override {
    // Cleared first, so that tuning in during the player's teardown can't reach it.
    m_wiring->screen = nullptr;
    m_screen.reset();
  }
  void seatedChanged(bool seated) override { m_screen->setSeated(seated); }

 private:
  std::shared_ptr<Wiring> m_wiring;
  std::unique_ptr<ScreenPlayer> m_screen;
};

}  // namespace

void addScreenAndSound(room::RoomParts& parts, ScreenAndSoundServices services) {
  // Parts are made afresh for every room (see room::roomMount), so one wiring serves one room.
  auto wiring = std::make_shared<Wiring>();
  // The factories below share ownership of the wiring with the parts they make, so it lives until
  // the last of them is gone.
  wiring->services = std::move(services);
  parts.music = [wiring](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    return std::make_unique<MusicPart>(context, wiring);
  };
  parts.soundPanel = [wiring](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    return std::make_unique<SoundPart>(context, wiring);
  };
  // The room decides when a cue is due (room::RoomCues); the sound player plays it.
  parts.playCue = [wiring](std::string_view cue) {
    // There is no cue player before the sound part is made or after it goes; a cue due then is
    // dropped, as is a name that matches no known cue.
    if (!wiring->cuePlayer) return;
    for (sound::Cue known : sound::kCues)
      if (sound::cueName(known) == cue) wiring->cuePlayer->play(known);
  };
  parts.watchFollower = [wiring](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    return std::make_unique<FollowerPart>(context, wiring);
  };
  parts.screen = [wiring](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    return std::make_unique<ScreenPart>(context, wiring);
  };
}

}  // namespace lanternby::screen
