/*
 * Connects the window shell to the pages: the shell calls the delegate methods, which create
 * windows and tray, pass page messages to the router, serve scheme requests and steer quitting.
 * Each page load has its own secret, written into its bridge script and expected back with its
 * messages, so secrets must be started before a window is created and renewed at each commit.
 * Events go from a tray choice or timer through the hub's subscriptions to scripts run in the
 * windows. Quitting takes two passes: the first tells the pages, the second lets the process end.
 */
#include "host_app.h"

#include <algorithm>
#include <chrono>

#include "common/host_wire.h"
#include "common/native_events.h"
#include "app_identity.h"
#include "app_scheme.h"
#include "bridge_scripts.h"
#include "tray_menu.h"
#include "url_path.h"
#include "window_definitions.h"

namespace lanternby::host {

// How long the pages have to announce the user's departure before the process ends.
constexpr std::chrono::milliseconds kQuitDelay{250};
constexpr std::chrono::seconds kBackgroundUpdateInterval{900};

// Members are initialized in the order of their declaration, which puts m_config before
// m_resourceScheme and the windows and secrets before the router that refers to them. The path is
// read from m_config because the parameter has been moved from by then.
HostApp::HostApp(platform::Shell& shell, ExitState& exit, AuthBackend& auth, const AssetTable& assets,
                 HostConfig config)
    : m_shell(shell),
      m_exit(exit),
      m_auth(auth),
      m_assets(assets),
      m_config(std::move(config)),
      m_resourceScheme(m_config.resourceDirectory / kReadingRoomMediaDirectory),
      m_router(shell, m_windows, m_secrets) {
  registerCommands();
}

// The transfers are aborted in the body, before the members go, so that joining the workers of
// m_tasks need not wait for a download to finish.
HostApp::~HostApp() {
  if (m_config.updater) m_config.updater->abortTransfers();
}

std::filesystem::path HostApp::restartExecutable() const {
  return m_config.updater ? m_config.updater->executableToRestart() : m_shell.executablePath();
}

platform::ShellOptions HostApp::shellOptions() const {
  platform::ShellOptions options;
  options.applicationId = kBundleIdentifier;
  options.appScheme = kAppScheme;
  options.resourceScheme = kResourceScheme;
  options.messageHandlerName = host_wire::kMessageHandler;
  options.defaultWindowIcon = m_config.icon;
  return options;
}

// windowControls is set only for a decorated window whose title bar lies over its content, and
// only if the shell reports a width above zero. A page that finds no such entry has no buttons to
// leave room for.
JsonValue HostApp::pageSettings(const std::string& label) const {
  JsonValue settings = JsonValue::object();
  settings["serviceOrigin"] = m_config.serviceOrigin;
  settings["presenceUrl"] = m_config.servicePresenceUrl;
  for (auto& definition : windowDefinitions()) {
    if (definition.label != label || !definition.titleBarOverContent || !definition.decorated) continue;
    if (int width = m_shell.windowControlsWidth(); width > 0)
      settings["windowControls"] = JsonValue{{"side", "left"}, {"width", width}};
  }
  return settings;
}

// The bridge goes first so that the scripts after it can use it. The secret is part of its text,
// so a list made for one page load does not serve the next.
std::vector<std::string> HostApp::documentStartScripts(const std::string& label, const std::string& secret) const {
  std::vector<std::string> scripts{pageBridgeScript(secret, pageSettings(label))};
  for (auto& script : m_config.extraDocumentStartScripts) scripts.push_back(script);
  return scripts;
}

Result<int> HostApp::run() { return m_shell.run(shellOptions(), *this); }

// The first failure, of a window or of the tray, is returned as the reason why the start failed;
// what was created before it is not undone here.
Result<void> HostApp::onReady() {
  for (auto& definition : windowDefinitions()) {
    // The secret is started before the window is created, because the first document must already
    // carry it when it loads.
    definition.documentStartScripts = documentStartScripts(definition.label, m_secrets.start(definition.label));
    platform::Window* window = m_shell.createWindow(definition);
    if (!window) return Error{"cannot create the window \"" + definition.label + "\""};
    m_windows.add(*window);
  }

  m_auth.startSessionRefresher();
  // The first background check comes one interval after start, not at start.
  m_shell.startTimer(kBackgroundUpdateInterval, true, [this] { emitToAll(host_wire::kCheckUpdateBackgroundEvent); });

  platform::TrayOptions tray;
  tray.id = kTrayId;
  tray.items = trayMenuItems();
  tray.icon = m_config.icon;
  if (auto created = m_shell.createTray(tray); !created.ok())
    return Error{"cannot create the tray icon: " + created.error().code};

  if (platform::Window* pill = m_windows.find(kPillWindow)) pill->hide();
  return {};
}

void HostApp::showRoomWindow() {
  platform::Window* room = m_windows.find(kRoomWindow);
  if (!room) return;
  // Each step is attempted whatever the one before did.
  room->show();
  room->unminimize();
  room->focus();
}

// An unknown visibility counts as hidden, so the choice still has an effect. No focus call
// follows, so the pill appears without asking for the keyboard.
void HostApp::togglePill() {
  platform::Window* pill = m_windows.find(kPillWindow);
  if (!pill) return;
  std::optional<bool> visible = pill->isVisible();
  if (visible && *visible)
    pill->hide();
  else
    pill->show();
}

void HostApp::emitToAll(std::string_view event) {
  std::string name(event);
  deliver(m_events.deliveriesToAll(name), name, nullptr);
}

// Each subscription gets a script of its own, since the call names its handler and the payload its
// event id. A window that can no longer be found is skipped.
void HostApp::deliver(const std::vector<EventHub::Delivery>& deliveries, const std::string& event,
                      const JsonValue& payload) {
  for (auto& delivery : deliveries) {
    if (platform::Window* window = m_windows.find(delivery.windowLabel))
      window->evaluateScript(callbackScript(delivery.handler, eventPayload(event, delivery.eventId, payload)));
  }
}

void HostApp::requestExit(int code) { m_shell.requestExit(code); }

// For updates and settings the room is shown first, so it is in view when its page reacts to the
// event. An unknown id does nothing.
void HostApp::onTrayMenu(std::string_view id) {
  if (id == "open") {
    showRoomWindow();
  } else if (id == "pill") {
    togglePill();
  } else if (id == "quit") {
    requestExit(0);
  } else if (id == "updates") {
    showRoomWindow();
    emitToAll(host_wire::kCheckUpdateEvent);
  } else if (id == "settings") {
    showRoomWindow();
    emitToAll(host_wire::kOpenSettingsEvent);
  }
}

void HostApp::onReopen() { showRoomWindow(); }

// The first request is held back while the pages hear of it, and the timer asks again with code 0
// after 250 ms. That second request finds the flag set and proceeds, as does one that arrives from
// elsewhere before the timer.
platform::ExitDecision HostApp::onExitRequested(int code) {
  // A restart after an update leaves at once; the pages get no "quor-quit".
  if (code == kRestartExitCode) return platform::ExitDecision::Proceed;
  // exchange reads and sets in one step, so of two simultaneous requests exactly one starts the
  // quit sequence.
  if (m_exit.exitStarted.exchange(true)) return platform::ExitDecision::Proceed;
  emitToAll(host_wire::kQuitEvent);
  m_shell.startTimer(kQuitDelay, false, [this] { requestExit(0); });
  return platform::ExitDecision::Prevent;
}

// The room is hidden instead of closed, so its page stays loaded and the tray or a reopen brings
// the same window back.
platform::CloseDecision HostApp::onCloseRequested(platform::Window& window) {
  if (window.label() != kRoomWindow) return platform::CloseDecision::Proceed;
  window.hide();
  return platform::CloseDecision::Prevent;
}

// Pending answers and subscriptions of the old document are dropped, because its callback ids mean
// nothing to the new one.
void HostApp::onPageCommitted(platform::Window& window) {
  m_windows.pageReplaced(window.label());
  m_events.forgetWindow(window.label());
  // The committed document holds the secret handed out last; the next one gets a fresh secret.
  window.setDocumentStartScripts(documentStartScripts(window.label(), m_secrets.committed(window.label())));
}

void HostApp::onPageMessage(platform::Window& window, std::string_view pageUri, std::string_view message) {
  m_router.dispatch(window, pageUri, message);
}

platform::SchemeResponse HostApp::onSchemeRequest(std::string_view scheme, const platform::SchemeRequest& request) {
  if (scheme == kAppScheme) return serveAppScheme(m_assets, request, m_config.contentSecurityPolicy);
  if (scheme == kResourceScheme) return m_resourceScheme.serve(request);
  if (scheme == "http") return serveLocalHttpForm(request);
  return notFound();
}

// Accepts one scheme and host, then rewrites the address into that of a custom scheme, so both
// forms are served by the same code. Only the uri of the copy changes; method and range pass
// through.
platform::SchemeResponse HostApp::serveLocalHttpForm(const platform::SchemeRequest& request) {
  // http://asset.localhost/<percent-encoded absolute path>  the local-file scheme's file
  // http://asset.localhost/app/<path>                       the embedded interface's file
  // (an encoded absolute path starts with "%2F", so the two never meet).
  auto parts = splitUrl(request.uri);
  std::string host = parts ? parts->host : "";
  std::transform(host.begin(), host.end(), host.begin(), ::tolower);
  if (!parts || parts->scheme != "http" || host != std::string(kResourceHttpOrigin).substr(7)) {
    platform::SchemeResponse refused;
    refused.status = 403;
    refused.contentType = "text/plain; charset=utf-8";
    refused.body = "forbidden";
    return refused;
  }
  platform::SchemeRequest translated = request;
  if (parts->path.starts_with("/app/")) {
    // substr(4) drops "/app" and keeps the slash: "/app/mini.html" becomes "/mini.html" under the
    // application's origin.
    translated.uri = std::string(kAppOrigin) + parts->path.substr(4);
    return serveAppScheme(m_assets, translated, m_config.contentSecurityPolicy);
  }
  translated.uri = std::string(kResourceScheme) + "://" + host_wire::kLocalFileHost + parts->path;
  return m_resourceScheme.serve(translated);
}

}  // namespace lanternby::host
