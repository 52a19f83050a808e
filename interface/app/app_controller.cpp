/*
 * Moves the window from loading the places to a lobby or room and finally to its end. The arrival
 * of the places creates the presence client, the settings panel and the notice listeners, and then
 * picks the first screen. enterPlace and showLobby both take a signal from beginLoad, hand a
 * request to a screen builder and install the result if stillCurrent still accepts it. Builder
 * results test the liveness token before touching the controller, since they can arrive after it
 * is gone. destroy is reached from a notice or from the destructor, and results that come later
 * are dropped.
 */
#include "app_controller.h"

#include "common/native_events.h"
#include "interface/core/host/host.h"
#include "interface/core/vocabulary/remembered_choices.h"

namespace lanternby {

namespace {

// Fills in the account that showSuspension expects from the local identity, since the notice
// supplies just the end and the reference. An `until` in the notice makes the ban temporary;
// without one it counts as permanent.
Account accountFromIdentity(const LocalIdentity& identity, const Json& notice) {
  Account account;
  account.id = identity.id;
  account.displayName = identity.name;
  account.banUntil = jsonText(notice, "until");
  account.banReference = jsonText(notice, "reference");
  account.status = account.banUntil ? "temporarily_banned" : "permanently_banned";
  return account;
}

}  // namespace

AppController::AppController(Platform& platform, AuthSessionManager& auth, Options options)
    : m_platform(platform), m_auth(auth), m_options(std::move(options)) {}

AppController::~AppController() { destroy(); }

void AppController::start() {
  if (m_started || m_destroyed) return;
  m_started = true;
  m_loading = std::make_unique<AbortController>();
  auto signal = m_loading->signal();
  loadPlaces(m_platform, signal, [this, alive = m_liveness.token()](std::vector<Place> places) {
    // The token comes first: reading m_destroyed would already be invalid if the controller were
    // gone.
    if (alive.isAlive() && !m_destroyed) placesLoaded(std::move(places));
  });
}

// The order matters: the settings request reads the presence client's identity, and showLobby
// calls stand() on that client, so it has to exist before either.
void AppController::placesLoaded(std::vector<Place> places) {
  m_loading.reset();
  m_places = std::move(places);
  // emplace keeps the first of two places with the same id, while m_places keeps both for the
  // lobby.
  for (const Place& place : m_places) m_placesById.emplace(place.id, place);

  m_presence = std::make_unique<presence::PresenceClient>(m_platform, m_auth);
  m_presence->connect();

  if (m_options.screens.settings) {
    SettingsRequest request;
    request.body = m_platform.dom.body();
    request.identity = m_presence->identity();
    request.save = [this](const LocalIdentity& saved) { saveIdentity(m_platform.storage, saved); };
    request.openAtStart = m_options.start.profile;
    request.api = m_options.api;
    request.auth = &m_auth;
    request.readiness = m_options.readiness;
    m_settings = m_options.screens.settings(std::move(request));
  }
  if (isInHost(m_platform)) {
    // The settings shortcut from the tray; a failure to subscribe is silent.
    m_subscriptions += listenNative(m_platform, host_wire::kOpenSettingsEvent, [this] {
      if (m_settings) m_settings->open();
    });
  }
  listenForNotices();

  // The lobby option beats the room parameter, which beats the remembered place. An unknown
  // parameter does not fall back to the remembered place: with ?room=nowhere and "reading-room"
  // remembered, `first` is "nowhere", the lookup fails and the lobby opens.
  std::optional<std::string> first;
  if (!m_options.start.lobby)
    first = m_options.start.room ? m_options.start.room : lastRoomStore(m_platform.storage).get();
  if (first && m_placesById.contains(*first)) {
    enterPlace(*first, false);
  } else {
    showLobby();
  }
}

void AppController::listenForNotices() {
  for (const char* name : {presence::kAccountBannedNotice, presence::kAccountDeletedNotice,
                           presence::kProfileResetRequiredNotice, presence::kUpgradeRequiredNotice}) {
    m_subscriptions += m_platform.dom.listen(
        kWindowTarget, name,
        [this, name](DomEvent& event) {
          // The notice arrives from inside the presence client; it is ended on a later task.
          m_platform.scheduler.postTask([this, name, detail = event.detailJson, alive = m_liveness.token()] {
            // If two notices are queued, the first one handled destroys the controller and the
            // second is dropped here.
            if (alive.isAlive() && !m_destroyed) onNotice(name, detail);
          });
        },
        {.once = true});
  }
}

void AppController::onNotice(const char* name, const std::string& detailJson) {
  // Unreadable or non-object detail becomes an empty object, so the notice still takes effect,
  // just without its optional fields.
  Json detail = parseJson(detailJson).value_or(Json::object());
  if (!detail.is_object()) detail = Json::object();
  std::string_view notice = name;
  Platform& platform = m_platform;
  NodeId stage = m_options.stage;
  auto show = m_options.showTerminal;
  if (notice == presence::kAccountBannedNotice) {
    Account account = accountFromIdentity(m_presence->identity(), detail);
    AuthSessionManager& auth = m_auth;
    // destroy() comes before the terminal screen because both the current screen and the terminal
    // use the same stage node. The screen's callback holds `auth` instead of `this`, so it does
    // not depend on the controller, which has ended by then.
    destroy();
    auto screen = showSuspension(platform, stage, account, [&auth](std::function<void()> reload) {
      auth.forget([reload](Result<void>) { reload(); });
    });
    if (show) show(std::move(screen));
  } else if (notice == presence::kAccountDeletedNotice) {
    destroy();
    platform.page.reload();
  } else if (notice == presence::kProfileResetRequiredNotice) {
    destroy();
    // The session result is ignored: the page reloads whether the call succeeded or failed.
    m_auth.session(true, [&platform](Result<AuthSession>) { platform.page.reload(); });
  } else if (notice == presence::kUpgradeRequiredNotice) {
    std::optional<std::string> version = jsonText(detail, "minimumVersion");
    UpdateCard* card = m_options.updateCard;
    destroy();
    std::unique_ptr<TerminalScreen> screen;
    if (isInHost(platform)) {
      std::string text = version ? "Install Lanternby " + *version + " or newer to reconnect."
                                 : "Install the latest Lanternby release to reconnect.";
      screen = showTerminal(platform, stage, "Update required", text);
    } else {
      screen =
          showTerminal(platform, stage, "Refresh required", "A newer version of the room is ready in your browser.");
    }
    if (show) show(std::move(screen));
    if (card) card->requireUpdate(version);
  }
}

// Cancels the pending load and opens a new one. Callers read m_generation right after this call;
// if a lobby load holds 4 and a room entry raises the counter to 5, the lobby's late result no
// longer matches. The abort precedes the assignment, which destroys the old controller.
std::shared_ptr<AbortSignal> AppController::beginLoad() {
  ++m_generation;
  if (m_loading) m_loading->abort();
  m_loading = std::make_unique<AbortController>();
  return m_loading->signal();
}

// Reads members, so a late callback must test its liveness token before calling this.
bool AppController::stillCurrent(std::uint64_t generation, const std::shared_ptr<AbortSignal>& signal) const {
  return !m_destroyed && generation == m_generation && !signal->aborted();
}

void AppController::enterPlace(const std::string& placeId, bool arriving) {
  if (m_destroyed) return;
  auto known = m_placesById.find(placeId);
  if (known == m_placesById.end()) return showLobby();
  // The update card is told at the start of the crossing, before the room is built. It hears false
  // again when a lobby has been mounted, so a failed entry also ends correctly. m_current is left
  // alone here and stays on the stage until the room is ready.
  setRoomActive(true);
  std::shared_ptr<AbortSignal> signal = beginLoad();
  std::uint64_t generation = m_generation;
  // Stored before the room exists; if the build fails, showLobby clears it again.
  lastRoomStore(m_platform.storage).set(placeId);
  if (m_options.start.diagnostics) m_platform.page.log("lanternby: entering " + placeId);

  if (!m_options.screens.room) {
    // This build has no room view: say so in the log and go back to the lobby, keeping the place
    // in front, instead of leaving the window on a lobby that is half way through its entry.
    if (m_options.start.diagnostics) m_platform.page.log("lanternby: no room view for " + placeId);
    // Posted instead of called directly, because this can run inside the lobby's own enter
    // callback and showLobby destroys that lobby.
    m_platform.scheduler.postTask([this, placeId, generation, signal, alive = m_liveness.token()] {
      if (alive.isAlive() && stillCurrent(generation, signal)) showLobby(placeId);
    });
    return;
  }

  RoomRequest request;
  request.stage = m_options.stage;
  request.place = known->second;
  request.presence = m_presence.get();
  request.signal = signal;
  request.arriving = arriving;
  request.autoSit = m_options.start.autoSit;
  request.sayHi = m_options.start.sayHi;
  request.readiness = m_options.readiness;
  auto alive = m_liveness.token();
  // Both callbacks need just the liveness test, as showLobby itself returns once the controller is
  // destroyed.
  request.onLeave = [this, alive] {
    if (alive.isAlive()) showLobby();
  };
  request.onUnavailable = [this, alive](std::optional<std::string> suggested) {
    if (alive.isAlive()) showLobby(std::move(suggested));
  };
  m_options.screens.room(std::move(request), [this, generation, signal, alive](Result<std::unique_ptr<Screen>> built) {
    if (!alive.isAlive()) return;
    if (!built.ok()) {
      // An aborted load was replaced by something newer, so its error is neither logged nor
      // answered with a lobby.
      if (signal->aborted()) return;
      if (m_options.start.diagnostics) m_platform.page.log("lanternby: the room failed: " + built.error().code);
      if (stillCurrent(generation, signal)) showLobby();
      return;
    }
    std::unique_ptr<Screen> room = std::move(built.value());
    if (!stillCurrent(generation, signal)) return;  // `room` is destroyed here
    // The load is over, so the next beginLoad finds nothing to abort.
    m_loading.reset();
    m_current = std::move(room);  // the lobby, still crossing, goes now
    setSettingsContext("room");
  });
}

void AppController::showLobby(std::optional<std::string> preferredPlaceId) {
  if (m_destroyed) return;
  std::shared_ptr<AbortSignal> signal = beginLoad();
  std::uint64_t generation = m_generation;
  // Unlike enterPlace, this drops the old screen at once, before the new one is built.
  m_current.reset();
  lastRoomStore(m_platform.storage).clear();
  m_presence->stand();

  LobbyRequest request;
  request.stage = m_options.stage;
  request.places = m_places;
  request.presence = m_presence.get();
  request.signal = signal;
  request.preferredRoomId = std::move(preferredPlaceId);
  request.hooks = m_options.screens.lobbyHooks;
  auto alive = m_liveness.token();
  request.enter = [this, alive](const std::string& placeId) {
    if (alive.isAlive()) enterPlace(placeId, true);
  };
  m_options.lobby(m_platform, std::move(request), [this, generation, signal, alive](std::unique_ptr<Screen> lobby) {
    if (!alive.isAlive() || !stillCurrent(generation, signal)) return;  // `lobby` is destroyed here
    m_loading.reset();
    m_current = std::move(lobby);
    setSettingsContext("lobby");
    setRoomActive(false);
  });
}

void AppController::setSettingsContext(std::string_view context) {
  if (m_settings) m_settings->setContext(context);
}

void AppController::setRoomActive(bool active) {
  if (m_options.updateCard) m_options.updateCard->setRoomActive(active);
}

// The flag is set first, so calls that come back in during the teardown return early. Screens go
// before the presence client is closed because they were given a raw pointer to it. The client is
// closed but kept until the controller itself is destroyed.
void AppController::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  ++m_generation;
  if (m_loading) m_loading->abort();
  m_loading.reset();
  m_current.reset();
  m_settings.reset();
  if (m_presence) m_presence->close();
  m_subscriptions.clear();
}

}  // namespace lanternby
