// The desktop host's start sequence.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app_identity.h"
#include "asset_table.h"
#include "auth_commands_backend.h"
#include "content_security_policy.h"
#include "exit_state.h"
#include "host_app.h"
#include "platform_backend.h"
#include "service_origin.h"
#include "../platform/linux/versions_directory.h"
#include "../update/curl_release_fetcher.h"
#include "test_probe.h"

// GTK and WebKit keep much of what they allocate until the process ends, by design: leak reports of
// this executable would be noise. AddressSanitizer's other checks stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace lanternby;
using namespace lanternby::host;

[[noreturn]] void stop(const char* message, const std::string& cause) {
  std::fprintf(stderr, "%s: %s\n", message, cause.c_str());
  std::exit(1);
}

// A setting of this run when given, else the built-in value.
std::string setting(const char* variable, const char* builtIn) {
  const char* value = std::getenv(variable);
  return value && *value ? value : builtIn;
}

}  // namespace

int main(int argc, char** argv) {
  // The one service of this run, for authentication, the pages' policy and the interface alike.
  auto service = chooseServiceOrigin(LANTERNBY_API_ORIGIN, std::getenv(kServiceUrlVariable));
  if (!service.ok()) stop("failed to build lanternby", service.error().code);

  // Authentication first: its workers start with it and stop before the windows go.
  ExitState exitState;
  auto auth = createAuthCommandsBackend(service.value().http);
  if (!auth.ok()) stop("failed to initialize native authentication", auth.error().code);
  std::unique_ptr<AuthBackend> authBackend = std::move(auth).value();

  // The shell (opener, restart), the commands, the schemes.
  std::unique_ptr<platform::Shell> shell = platform::createPlatformShell(argc, argv);
  std::filesystem::path resources = shell->executablePath().parent_path() / "resources";
  HostConfig config;
  config.contentSecurityPolicy = buildContentSecurityPolicy(service.value());
  config.serviceOrigin = service.value().http;
  config.servicePresenceUrl = service.value().websocket + "/presence";
  config.resourceDirectory = resources;
  for (const char* name : {"128x128.png", "32x32.png"}) {
    if (std::filesystem::exists(resources / "icons" / name)) {
      config.icon = resources / "icons" / name;
      break;
    }
  }
  auto probe = testProbeFromEnvironment();
  if (!probe.ok()) stop("failed to build lanternby", probe.error().code);
  if (probe.value()) config.extraDocumentStartScripts.push_back(probe.value()->script);

  // The updater: the built-in manifest and key, which a run may replace (a test's own release host
  // and throwaway key; a person who can set these could replace the executable itself anyway).
  update::UpdaterSettings updates;
  updates.manifestUrl = setting("LANTERNBY_UPDATE_MANIFEST_URL", LANTERNBY_UPDATE_MANIFEST_URL);
  if (updates.manifestUrl.empty()) updates.manifestUrl = service.value().http + "/latest.json";
  updates.publicKey = setting("LANTERNBY_UPDATE_PUBLIC_KEY", LANTERNBY_UPDATE_PUBLIC_KEY);
  updates.runningVersion = kVersion;
  updates.platform = update::currentPlatformKey();
  update::CurlReleaseFetcher fetcher(kUserAgent);
  platform::VersionsDirectory versions(platform::VersionsDirectory::defaultRoot(), shell->executablePath());
  update::Updater updater(std::move(updates), fetcher, versions);
  config.updater = &updater;

  AssetTable assets(embeddedAssets());
  HostApp app(*shell, exitState, *authBackend, assets, std::move(config));
  if (probe.value()) installTestProbe(app, *probe.value());

  // Build the windows and tray, run. The authentication workers stop while the windows and the
  // command router still exist, so nothing they might still call is gone.
  auto exitCode = app.run();
  // A restart replaces the process at once: an authentication worker waiting on the Secret Service
  // (an unlock prompt nobody answers) must not hold up the new version. The exec ends every thread.
  if (exitCode.ok() && exitCode.value() == kRestartExitCode) {
    Error failed = shell->relaunch(app.restartExecutable());
    authBackend.reset();
    stop("failed to restart lanternby", failed.code);
  }
  authBackend.reset();
  if (!exitCode.ok()) stop("failed to build lanternby", exitCode.error().code);
  return exitCode.value();
}
