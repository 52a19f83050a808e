// The desktop host's start sequence.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app_identity.h"
#include "asset_table.h"
#include "auth_coordinator.h"
#include "content_security_policy.h"
#include "exit_state.h"
#include "host_app.h"
#include "managed_state.h"
#include "platform_backend.h"
#include "service_origin.h"
#include "test_probe.h"
#if LANTERNBY_HAVE_AUTH
#include "auth_commands_backend.h"
#endif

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

ServiceOrigin serviceOrigin() {
  auto builtIn = parseServiceUrl(LANTERNBY_API_ORIGIN);
  const char* configured = std::getenv("LANTERNBY_SERVICE_URL");
  if (!configured || !*configured) return builtIn.value();
  auto parsed = parseServiceUrl(configured);
  if (parsed.isError()) {
    std::fprintf(stderr, "lanternby: ignoring LANTERNBY_SERVICE_URL: %s\n", parsed.error().c_str());
    return builtIn.value();
  }
  return parsed.value();
}

}  // namespace

int main(int argc, char** argv) {
  // 1-2. The HTTP client, inside the authentication state, and the exit state.
  ManagedState state;
  state.manage(std::make_unique<ExitState>());
#if LANTERNBY_HAVE_AUTH
  auto auth = createAuthCommandsBackend();
  if (auth.isError()) stop("failed to initialize native authentication", auth.error());
  AuthBackend& authBackend = *auth.value();
  state.manage<AuthBackend>(auth.releaseValue());
#else
  auto client = HttpClient::create(kUserAgent);
  if (client.isError()) stop("failed to initialize native authentication", client.error());
  state.manage(std::make_unique<AuthCoordinator>(client.releaseValue()));
  AuthBackend& authBackend = state.get<AuthCoordinator>();
#endif

  // 3-4. The shell (opener, restart), the commands, the schemes.
  std::unique_ptr<platform::Shell> shell = platform::createPlatformShell(argc, argv);
  std::filesystem::path resources = shell->executablePath().parent_path() / "resources";
  HostConfig config;
  config.contentSecurityPolicy = buildContentSecurityPolicy(serviceOrigin());
  config.resourceDirectory = resources;
  for (const char* name : {"128x128.png", "32x32.png"}) {
    if (std::filesystem::exists(resources / "icons" / name)) {
      config.icon = resources / "icons" / name;
      break;
    }
  }
  auto probe = testProbeFromEnvironment();
  if (probe.isError()) stop("failed to build lanternby", probe.error());
  if (probe.value()) config.extraDocumentStartScripts.push_back(probe.value()->script);

  AssetTable assets(embeddedAssets());
  HostApp app(*shell, state, authBackend, assets, std::move(config));
  if (probe.value()) installTestProbe(app, *probe.value());

  // 5-7. Build the windows and tray, run.
  auto exitCode = app.run();
  state.clear();
  if (exitCode.isError()) stop("failed to build lanternby", exitCode.error());
  if (exitCode.value() == kRestartExitCode) stop("failed to restart lanternby", shell->relaunch().text);
  return exitCode.value();
}
