/*
 * Takes the window from launch to a preview room, a terminal screen, onboarding or the app
 * controller, depending on the address and on the account that the session returns. Onboarding
 * reports back through completeOnboarding, which stores the picture and the profile and then
 * starts the controller in the lobby. The auth manager, API client, readiness and update card
 * belong to this object and are lent to the controller, so they must outlive it.
 */
#include "application.h"

#include "interface/core/host/host.h"
#include "interface/core/service/service_boundary.h"

namespace lanternby {

namespace {

// Time between telling onboarding that its result is stored and removing its screen.
constexpr double kOnboardingExitMs = 180;

}  // namespace

// A null `auth` makes the window create its own. m_api binds to *m_auth, so m_auth must be
// declared first in the class: members are initialised in declaration order, whatever this list
// says.
Application::Application(Platform& platform, AppScreens screens, std::unique_ptr<AuthSessionManager> auth)
    : m_platform(platform),
      m_screens(std::move(screens)),
      m_auth(auth ? std::move(auth) : AuthSessionManager::create(platform, ServiceSettings::forWindow(platform))),
      m_api(platform, *m_auth),
      m_readiness(platform.dom) {}

// Screens and controller go first, by hand, because they use the auth manager, readiness and
// update card that are destroyed as members afterwards.
Application::~Application() {
  m_preview.reset();
  m_controller.reset();
  m_onboarding.reset();
  m_terminal.reset();
}

void Application::log(std::string_view text) {
  if (m_options.diagnostics) m_platform.page.log(std::string("lanternby: ") + std::string(text));
}

// Success means that the shell is mounted, not that the account is usable: the session is answered
// through a callback, and its failure appears on a terminal screen. A repeated call does nothing
// and reports success.
Result<void> Application::start() {
  if (m_started) return {};
  m_started = true;
  m_options = readStartOptions(m_platform.page.location());
  auto shell = WindowShell::mount(m_platform, kStageId);  // the title, the platform classes, drag regions
  if (!shell) return shell.error();
  m_shell = std::move(shell.value());
  m_stage = m_shell->container();

  if (m_screens.updateCard) {
    m_updateCard = m_screens.updateCard(m_platform.dom.body(), isInHost(m_platform));
    if (m_updateCard) {
      m_readinessWatch = m_readiness.watchUpdateReadiness(
          [card = m_updateCard.get()](const UpdateReadinessState& s) { card->setNotificationDeferred(!s.ready); });
      m_updateCard->setRoomActive(false);
    }
  }

  PageLocation location = m_platform.page.location();
  // The preview needs a local address, the request for it and a room view together. It returns
  // before the session is asked for, so it runs without an account.
  if (isLocalDevelopmentHost(location) && wantsPreview(location) && m_screens.room) {
    startPreview(location);
    return {};
  }

  LocalIdentity local = loadIdentity(m_platform.storage, m_platform.random);
  m_auth->session(false, [this, local, alive = m_liveness.token()](Result<AuthSession> session) {
    if (!alive.isAlive()) return;
    if (!session.ok()) {
      log("the session failed: " + session.error().code);
      return showOnly(showSessionFailure(m_platform, m_stage, session.error().code));
    }
    const Account& account = session->account;
    // Banned and deleted accounts have to be turned away before the onboarding test below, which
    // would otherwise send them there as inactive.
    if (account.status == "temporarily_banned" || account.status == "permanently_banned") {
      return showOnly(showSuspension(m_platform, m_stage, account, [this](std::function<void()> reload) {
        m_auth->forget([reload](Result<void>) { reload(); });
      }));
    }
    if (account.status == "deleted") {
      std::string text = isInHost(m_platform) ? "This installation’s Lanternby identity has been deleted."
                                              : "This browser’s Lanternby identity has been deleted.";
      return showOnly(showTerminal(m_platform, m_stage, "Account deleted", text));
    }
    // An active account replaces the stored identity; for an inactive one, the local identity
    // loaded before the session goes into onboarding.
    LocalIdentity identity = local;
    if (account.isActive()) {
      identity = identityFromAccount(account, local.name, true);
      saveIdentity(m_platform.storage, identity);
    }
    if (!account.isActive() || !isOnboarded(identity) || m_options.onboarding) {
      if (!m_screens.onboarding) {
        // This build has no onboarding yet: the window waits here and says why in the log.
        m_platform.dom.setAttribute(m_stage, "data-waiting-for", "onboarding");
        return log("the account needs onboarding, which this build does not have");
      }
      // Held until the exit timer in completeOnboarding has removed the onboarding screen.
      m_onboardingBlocker = m_readiness.holdUpdateBlocker(update_blocker::kOnboarding);
      m_onboarding = m_screens.onboarding(
          m_stage, identity, [this, alive = m_liveness.token()](OnboardingResult r, OnboardingStored stored) {
            if (alive.isAlive()) completeOnboarding(std::move(r), std::move(stored));
          });
      return;
    }
    startController(m_options.lobby);
  });
  return {};
}

void Application::completeOnboarding(OnboardingResult result, OnboardingStored stored) {
  auto alive = m_liveness.token();
  // Captures copies because it may run after an upload, when the parameters of completeOnboarding
  // are gone.
  auto saveProfile = [this, alive, result, stored] {
    if (!alive.isAlive()) return;
    Json fields = {{"displayName", result.name}};
    if (result.place) fields["city"] = *result.place;
    if (result.origin) fields["country"] = *result.origin;
    m_api.profile(fields, [this, alive, stored, name = result.name](Result<Json> body) {
      if (!alive.isAlive()) return;
      if (!body.ok()) return stored(body.error());
      // The account is taken from the auth manager, not from the response body, so a successful
      // reply can still end in account-missing.
      const Account* account = m_auth->account();
      if (!account) return stored(makeError("account-missing"));
      saveIdentity(m_platform.storage, identityFromAccount(*account, name, account->isActive()));
      clearLegacyCredential(m_platform.storage);
      // Reported before the timer starts, so the screen knows of its success during its last 180
      // ms.
      stored({});
      m_onboardingExit = m_platform.scheduler.after(kOnboardingExitMs, [this] {
        m_onboardingExit.release();
        m_onboarding.reset();
        m_onboardingBlocker.reset();
        // Passing true opens the lobby even if a place is remembered.
        startController(true);
      });
    });
  };
  // An image data URL is uploaded before the profile is saved, and a failed upload stops there
  // with the profile untouched. Other avatar addresses, or none, go straight to the profile.
  if (result.avatarUrl && result.avatarUrl->starts_with("data:image/")) {
    m_api.avatar(*result.avatarUrl, [saveProfile, stored](Result<Json> uploaded) {
      if (!uploaded.ok()) return stored(uploaded.error());
      saveProfile();
    });
  } else {
    saveProfile();
  }
}

void Application::startController(bool inLobby) {
  if (m_controller) return;  // started at most once
  m_platform.dom.removeAttribute(m_stage, "data-waiting-for");
  // A copy, so the lobby choice does not alter the options read from the address.
  StartOptions start = m_options;
  start.lobby = inLobby;
  AppController::Options options;
  options.stage = m_stage;
  options.start = start;
  options.screens = m_screens;
  options.updateCard = m_updateCard.get();
  options.api = &m_api;
  options.readiness = &m_readiness;
  // The screen is kept here because the controller has already ended itself when it calls this.
  options.showTerminal = [this](std::unique_ptr<TerminalScreen> screen) { m_terminal = std::move(screen); };
  m_controller = std::make_unique<AppController>(m_platform, *m_auth, std::move(options));
  m_controller->start();
}

void Application::startPreview(const PageLocation& location) {
  if (m_updateCard) m_updateCard->setRoomActive(true);
  std::string placeId = location.queryParam("room").value_or("reading-room");
  // value_or covers a missing parameter; this covers an empty one, as in ?room=.
  if (placeId.empty()) placeId = "reading-room";
  RoomRequest request;
  request.stage = m_stage;
  request.place = Place{placeId, placeId, placeId};
  request.conversationRail = true;
  request.readiness = &m_readiness;
  request.previewQuery = location.query;
  // No controller exists in a preview, hence no lobby to return to, so leaving reloads the page.
  request.onLeave = [this] { m_platform.page.reload(); };
  m_screens.room(std::move(request), [this, alive = m_liveness.token()](Result<std::unique_ptr<Screen>> room) {
    if (!alive.isAlive()) return;
    if (!room.ok()) return log("the preview room failed: " + room.error().code);
    m_preview = std::move(room.value());
  });
}

void Application::showOnly(std::unique_ptr<TerminalScreen> screen) { m_terminal = std::move(screen); }

}  // namespace lanternby
