// The desktop host: creates the two windows and the tray, turns tray choices into native events,
// answers the pages' commands, serves the two schemes and runs the quit sequence. Written against the
// window-shell layer only, so the same logic runs on the GTK backend and on the fake one in tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/shell.h"
#include "../update/updater.h"
#include "auth/task_runner.h"
#include "asset_table.h"
#include "auth_backend.h"
#include "command_router.h"
#include "event_hub.h"
#include "exit_state.h"
#include "host_windows.h"
#include "page_secrets.h"
#include "resource_scheme.h"
#include "resource_table.h"

namespace lanternby::host {

struct HostConfig {
  std::string contentSecurityPolicy;
  // The service the pages talk to, told to them at run time through the bridge's settings.
  std::string serviceOrigin;       // "https://…", or "http://…" on loopback
  std::string servicePresenceUrl;  // "wss://…/presence", or "ws://…/presence" on loopback
  // $RESOURCE: the resources directory next to the executable.
  std::filesystem::path resourceDirectory;
  std::optional<std::filesystem::path> icon;
  // Injected after the bridge, before any page script, in the top frame (the desktop test's probe).
  std::vector<std::string> extraDocumentStartScripts;
  // The updater (borrowed; it outlives the application). None: the update commands say updates are
  // not available.
  update::Updater* updater = nullptr;
};

class HostApp final : public platform::ShellDelegate {
 public:
  // Borrows everything.
  HostApp(platform::Shell&, ExitState&, AuthBackend&, const AssetTable&, HostConfig);
  // Ends the updater's transfers and waits for its workers.
  ~HostApp() override;

  // Builds the application and runs it. Returns the exit code (kRestartExitCode: the caller starts the
  // executable anew), or why the application could not be built.
  Result<int> run();

  void showRoomWindow();
  void togglePill();
  void emitToAll(std::string_view event);
  void requestExit(int code);
  void onTrayMenu(std::string_view id);

  CommandRouter& commands() { return m_router; }
  // What a restart starts: the version an update switched in, else this executable.
  std::filesystem::path restartExecutable() const;
  ResourceTable& resources() { return m_resources; }
  platform::ShellOptions shellOptions() const;
  // What the pages of a window load with, before any script of their own.
  std::vector<std::string> documentStartScripts(const std::string& label, const std::string& secret) const;
  JsonValue pageSettings(const std::string& label) const;
  std::string pageSecretForTesting(const std::string& label) const { return m_secrets.currentForTesting(label); }

  // platform::ShellDelegate
  Result<void> onReady() override;
  void onReopen() override;
  platform::ExitDecision onExitRequested(int code) override;
  platform::CloseDecision onCloseRequested(platform::Window&) override;
  void onTrayItem(std::string_view id) override { onTrayMenu(id); }
  void onPageCommitted(platform::Window&) override;
  void onPageMessage(platform::Window&, std::string_view pageUri, std::string_view message) override;
  platform::SchemeResponse onSchemeRequest(std::string_view scheme, const platform::SchemeRequest&) override;

 private:
  void registerCommands();
  void registerUpdateCommands();
  // The local HTTP form of both schemes (http://asset.localhost/...), for media elements on
  // platforms whose player streams no custom scheme.
  platform::SchemeResponse serveLocalHttpForm(const platform::SchemeRequest&);
  void deliver(const std::vector<EventHub::Delivery>&, const std::string& event, const JsonValue& payload);

  platform::Shell& m_shell;
  ExitState& m_exit;
  AuthBackend& m_auth;
  const AssetTable& m_assets;
  HostConfig m_config;
  ResourceScheme m_resourceScheme;
  HostWindows m_windows;
  EventHub m_events;
  PageSecrets m_secrets;
  ResourceTable m_resources;
  CommandRouter m_router;
  bool m_installing = false;
  // Last: its workers are joined before anything they use goes.
  auth::TaskRunner m_tasks;
};

}  // namespace lanternby::host
