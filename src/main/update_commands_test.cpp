// The updater's commands on the fake shell, with a scripted release host and a recording installer:
// the handle, the ordered download events, install only after a download and only with a valid
// signature, and the combined command refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "../platform/fake/fake_shell.h"
#include "../update/test_release_key.h"
#include "host_app.h"
#include "test_assets.h"

namespace lanternby::host {
namespace {

using ::testing::HasSubstr;

constexpr char kAppPage[] = "lanternby://app/index.html";
constexpr char kManifestUrl[] = "https://releases.lanternby.test/latest.json";
constexpr char kArchiveUrl[] = "https://releases.lanternby.test/releases/lanternby-0.1.11.tar.br";

// Serves files from a map in place of the network. An address that was not put there fails as a
// 404, which is how the tests play a missing manifest.
class ScriptedReleaseHost final : public update::ReleaseFetcher {
 public:
  Result<std::string> get(const std::string& url, std::chrono::milliseconds, std::size_t,
                          const update::FetchProgress* progress) override {
    // Worker threads fetch while the test thread may publish. The lock is held through the
    // progress callbacks too, so a callback must not call put().
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_files.find(url);
    if (found == m_files.end()) return Error{"the release host answered 404"};
    // Progress is optional; without it the content is returned with no events.
    if (progress) {
      progress->started(announceLength ? std::optional<std::uint64_t>(found->second.size()) : std::nullopt);
      // In pieces of 4 bytes, as a network would hand them over.
      for (std::size_t at = 0; at < found->second.size(); at += 4)
        progress->received(std::min<std::size_t>(4, found->second.size() - at));
    }
    return found->second;
  }
  void abortAll() override {}
  void put(std::string url, std::string content) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[std::move(url)] = std::move(content);
  }
  // When false, the start is reported without a length. Set it before a download begins, as it is
  // read on the worker.
  bool announceLength = true;

 private:
  std::mutex m_lock;
  std::map<std::string, std::string> m_files;
};

// Records what it is asked to install and writes nothing to disk. It needs no lock, because the
// tests read the list only after the answer that follows the installation has arrived.
class RecordingInstaller final : public platform::UpdateInstaller {
 public:
  Result<void> install(std::string_view version, std::string_view archive) override {
    installed.emplace_back(version, archive);
    return {};
  }
  // The path changes once something has been installed, which lets a test see whether the host
  // would restart into the new version.
  std::filesystem::path executableToRestart() const override {
    return installed.empty() ? "/opt/lanternby/lanternby" : "/home/u/.local/share/lanternby/versions/current/lanternby";
  }
  std::vector<std::pair<std::string, std::string>> installed;
};

// Fills the authentication slot the host requires. Session requests and challenges fail, and
// forgetting a session succeeds at once.
class NoAuth final : public AuthBackend {
 public:
  void startSessionRefresher() override {}
  void session(const nlohmann::json&, std::function<void(CommandOutcome)> done) override { done(Error{"none"}); }
  void forgetSession(std::function<void(CommandOutcome)> done) override { done(JsonValue(nullptr)); }
  CommandOutcome signModerationChallenge(const nlohmann::json&) override { return Error{"none"}; }
};

// Runs a whole host on the fake shell with a real updater. Only the release host, the installer
// and the authentication are replaced, so a command passes through the same routing, workers and
// main-thread queue as in the application.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  UpdateCommandsTest() : m_assets({{"index.html", "room"}, {"mini.html", "pill"}}) {}

  void SetUp() override {
    ASSERT_TRUE(m_key.made()) << "the minisign tool cannot make a key";
    // The running version is 0.1.10, so the published 0.1.11 is newer and a manifest naming 0.1.10
    // is not.
    update::UpdaterSettings settings{kManifestUrl, m_key.publicKey(), "0.1.10", "linux-x86_64"};
    m_updater = std::make_unique<update::Updater>(settings, m_host, m_installer);
    m_table = std::make_unique<AssetTable>(m_assets.table());
    HostConfig config;
    config.updater = m_updater.get();
    m_app = std::make_unique<HostApp>(m_shell, m_exit, m_auth, *m_table, config);
    // Running the host creates the room window that command() looks up; the fake's run returns
    // instead of blocking.
    ASSERT_TRUE(m_app->run().ok());
  }

  // Publishes the archive and a manifest that points to it. The signature is passed separately, so
  // a test can pair an archive with a signature made for other bytes.
  void publish(const std::string& archive, const std::string& signature) {
    m_host.put(kArchiveUrl, archive);
    m_host.put(kManifestUrl,
               nlohmann::json{{"version", "0.1.11"},
                              {"notes", "Quieter lamps"},
                              {"pub_date", "2026-12-18T20:00:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", kArchiveUrl}, {"signature", signature}}}}}}
                   .dump());
  }

  // Sends a command as the room page's bridge does and waits for its answer (workers answer through
  // the main thread's queue). Returns {"ok": …, "value"/"error": …}.
  nlohmann::json command(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    platform::FakeWindow& room = *m_shell.window("room");
    // A fresh id for each call keeps an earlier answer from being taken for this one, since the
    // window keeps its old scripts. The comma in the prefix stops id 1 from matching id 10.
    int id = m_nextId++;
    std::string prefix = "__lanternbyBridge._resolve(" + std::to_string(id) + ", ";
    std::string rejected = "__lanternbyBridge._reject(" + std::to_string(id) + ", ";
    nlohmann::json message{
        {"id", id}, {"command", name}, {"args", args}, {"secret", m_app->pageSecretForTesting("room")}};
    // Arguments travel as text, as from a page, so a positive int built here is parsed as an
    // unsigned number, the kind the commands accept.
    m_shell.postFromPage("room", message.dump(), kAppPage);
    // Up to 2000 rounds with a 5 ms sleep give a worker about ten seconds to answer before the
    // test fails.
    for (int spin = 0; spin < 2000; ++spin) {
      // This thread plays the main thread: an answer posted by a worker appears only when the
      // queue is run here.
      m_shell.runPosted();
      for (const auto& script : room.scripts()) {
        for (const std::string* form : {&prefix, &rejected}) {
          if (!script.starts_with(*form)) continue;
          // Cuts off the prefix and the closing parenthesis, leaving the JSON:
          // "__lanternbyBridge._resolve(3, null)" gives "null".
          auto value = nlohmann::json::parse(script.substr(form->size(), script.size() - form->size() - 1));
          return form == &prefix ? nlohmann::json{{"ok", true}, {"value", value}}
                                 : nlohmann::json{{"ok", false}, {"error", value}};
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << name << " was never answered";
    return {{"ok", false}, {"error", "no answer"}};
  }

  // What the channel with callback id 77 received, in order.
  std::vector<nlohmann::json> channelMessages() {
    // Reads the scripts the room has received so far, so messages of several downloads on this id
    // would be listed together.
    std::vector<nlohmann::json> messages;
    for (const auto& script : m_shell.window("room")->scripts()) {
      std::string prefix = "__lanternbyBridge._callback(77, ";
      if (script.starts_with(prefix))
        messages.push_back(nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
    }
    return messages;
  }

  // Declaration order matters: members are destroyed in reverse, so the host goes first, while the
  // table, shell, updater and the rest it refers to still exist. The assets likewise outlive the
  // table whose entries point into them.
  update::TestReleaseKey m_key;
  ScriptedReleaseHost m_host;
  RecordingInstaller m_installer;
  std::unique_ptr<update::Updater> m_updater;
  platform::FakeShell m_shell;
  ExitState m_exit;
  NoAuth m_auth;
  TestAssets m_assets;
  std::unique_ptr<AssetTable> m_table;
  std::unique_ptr<HostApp> m_app;
  int m_nextId = 1;
};

TEST_F(UpdateCommandsTest, ChecksDownloadsWithOrderedEventsAndInstallsASignedRelease) {
  // The text is 29 bytes long, so the release host hands it over in eight pieces: seven of 4 bytes
  // and one of 1.
  const std::string archive = "a release archive of 18 bytes";
  publish(archive, m_key.sign(archive));

  auto checked = command("update_check", {{"timeoutMs", 15000}});
  ASSERT_TRUE(checked["ok"]) << checked;
  const auto& handle = checked["value"];
  EXPECT_EQ(handle["currentVersion"], "0.1.10");
  EXPECT_EQ(handle["version"], "0.1.11");
  EXPECT_EQ(handle["date"], "2026-12-18T20:00:00Z");
  EXPECT_EQ(handle["body"], "Quieter lamps");
  EXPECT_EQ(handle["rawJson"]["platforms"]["linux-x86_64"]["url"], kArchiveUrl);
  std::uint32_t rid = handle["rid"];

  // Install before download: the handle alone is not enough.
  auto early = command("update_install", {{"rid", rid}});
  EXPECT_EQ(early["error"], "Update.install called before Update.download");

  auto downloaded = command("update_download", {{"rid", rid}, {"onEvent", "__CHANNEL__:77"}});
  ASSERT_TRUE(downloaded["ok"]) << downloaded;
  auto messages = channelMessages();
  // The least possible is a start, one piece, the finish and the end marker.
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages.front()["message"],
            (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
  std::size_t received = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // The end marker carries no event, so it is skipped here after checking that it comes last.
    if (messages[i].contains("end")) {
      EXPECT_EQ(i, messages.size() - 1);
      continue;
    }
    EXPECT_EQ(messages[i]["index"], i);  // numbered in order
    if (messages[i]["message"]["event"] == "Progress")
      received += messages[i]["message"]["data"]["chunkLength"].get<std::size_t>();
  }
  // The sum is compared, not the number of events, so the test does not depend on how the archive
  // was cut.
  EXPECT_EQ(received, archive.size());
  // The end marker is last, which puts Finished just before it.
  EXPECT_EQ(messages[messages.size() - 2]["message"], (nlohmann::json{{"event", "Finished"}}));

  auto installed = command("update_install", {{"rid", rid}, {"bytesRid", downloaded["value"]}});
  ASSERT_TRUE(installed["ok"]) << installed;
  ASSERT_EQ(m_installer.installed.size(), 1u);
  // The installer must receive the version from the manifest and the archive byte for byte.
  EXPECT_EQ(m_installer.installed[0], (std::pair<std::string, std::string>{"0.1.11", archive}));
  EXPECT_EQ(m_app->restartExecutable(), "/home/u/.local/share/lanternby/versions/current/lanternby");

  // Closing releases both resources.
  EXPECT_TRUE(command("close_resource", {{"rid", downloaded["value"]}})["ok"]);
  EXPECT_TRUE(command("close_resource", {{"rid", rid}})["ok"]);
  // Installing leaves both resources in the table; only the page's two close calls empty it.
  EXPECT_EQ(m_app->resources().size(), 0u);
}

// The download succeeds here and the installation is what fails, which shows that the signature is
// checked before the installer is called.
TEST_F(UpdateCommandsTest, AnArchiveWhoseSignatureDoesNotHoldIsNeverInstalled) {
  const std::string archive = "the published archive";
  publish("a different archive", m_key.sign(archive));  // the host serves bytes the key never signed
  m_host.announceLength = false;
  auto checked = command("update_check");
  ASSERT_TRUE(checked["ok"]);
  std::uint32_t rid = checked["value"]["rid"];
  auto downloaded = command("update_download", {{"rid", rid}, {"onEvent", "__CHANNEL__:77"}});
  ASSERT_TRUE(downloaded["ok"]);
  // With no announced length, the start event must still carry a data object, only an empty one.
  EXPECT_EQ(channelMessages().front()["message"],
            (nlohmann::json{{"event", "Started"}, {"data", nlohmann::json::object()}}));
  auto installed = command("update_install", {{"rid", rid}, {"bytesRid", downloaded["value"]}});
  EXPECT_EQ(installed["error"], "the update's signature is not valid: it does not match the archive");
  EXPECT_TRUE(m_installer.installed.empty());
  // Nothing was installed, so a restart still leads to the original executable.
  EXPECT_EQ(m_app->restartExecutable(), "/opt/lanternby/lanternby");
}

TEST_F(UpdateCommandsTest, NothingNewerFailuresAndRefusals) {
  // No manifest yet: the check fails with the host's answer.
  auto unreachable = command("update_check");
  EXPECT_THAT(unreachable["error"].get<std::string>(),
              HasSubstr("cannot check for updates: the release host answered 404"));

  // The manifest names the running version, so the check succeeds with null, although it lists no
  // platform.
  m_host.put(kManifestUrl, R"({"version":"0.1.10","platforms":{}})");
  auto current = command("update_check");
  ASSERT_TRUE(current["ok"]);
  EXPECT_TRUE(current["value"].is_null());

  // One call has no rid and the other names a resource that was never made; both must get the same
  // message.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"rid", 999}, {"onEvent", "__CHANNEL__:77"}}})
    EXPECT_EQ(command("update_download", args)["error"], "invalid arguments: rid must be an update handle");
  // The download and install commands exist only separately; the combined name is refused before
  // any argument is looked at.
  EXPECT_EQ(command("update_download_and_install", {{"rid", 1}})["error"],
            "command not allowed: update_download_and_install");
  // A negative number is parsed as signed, so it fails the type test and is refused rather than
  // clamped.
  EXPECT_EQ(command("update_check", {{"timeoutMs", -5}})["error"],
            "invalid arguments: timeoutMs must be a positive number of milliseconds");
}

}  // namespace
}  // namespace lanternby::host
