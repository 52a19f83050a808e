// Fuzzes what pages can send the host: command messages of any shape, addresses and Range headers
// for both schemes.
#include <cstdint>
#include <string>

#include "../platform/fake/fake_shell.h"
#include "app_scheme.h"
#include "host_app.h"

namespace {

using namespace lanternby;
using namespace lanternby::host;

class NoAuth final : public AuthBackend {
 public:
  void startSessionRefresher() override {}
  void session(const nlohmann::json&, std::function<void(CommandOutcome)> done) override { done(Error{"no"}); }
  void forgetSession(std::function<void(CommandOutcome)> done) override { done(Error{"no"}); }
  CommandOutcome signModerationChallenge(const nlohmann::json&) override { return Error{"no"}; }
};

const EmbeddedAsset kNoAssets[1] = {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::FakeShell shell;
  static ExitState exit;
  static NoAuth auth;
  static AssetTable assets(std::span<const EmbeddedAsset>(kNoAssets, 0));
  static HostApp* app = [] {
    HostConfig config;
    config.resourceDirectory = "/nonexistent";
    auto* created = new HostApp(shell, exit, auth, assets, config);
    (void)created->run();
    return created;
  }();
  (void)app;

  std::string input(reinterpret_cast<const char*>(data), size);
  shell.postFromPage("room", input, "lanternby://app/index.html");
  // The same message as the page's own bridge would send it, so it gets past the secret.
  auto parsed = nlohmann::json::parse(input, nullptr, false);
  if (parsed.is_object()) {
    parsed["secret"] = app->pageSecretForTesting("room");
    shell.postFromPage("room", parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "lanternby://app/index.html");
  }
  shell.runPosted();
  shell.window("room")->clearRecords();

  platform::SchemeRequest request{input, "GET", input};
  (void)serveAppScheme(assets, request, "default-src 'self'");
  (void)shell.fetch("asset", request);
  return 0;
}
