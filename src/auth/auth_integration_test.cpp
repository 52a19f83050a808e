// The host's authentication end to end: the real local service, a real Secret Service (a private
// D-Bus session with an unlocked gnome-keyring-daemon in a temporary home), libcurl and the system
// clock, exactly as the host builds them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth/auth_commands.h"
#include "auth/credential_store.h"
#include "auth/installation_key.h"
#include "auth/secret_service_store.h"

extern char** environ;

namespace lanternby::auth {
namespace {

using namespace std::chrono_literals;

// A child process with its stdin and stdout on pipes.
class Child {
 public:
  // A child that `endsWithStdin` is given a moment to end on its own once its stdin closes.
  Child(std::vector<std::string> argv, std::vector<std::string> extraEnvironment, bool quiet = false,
        bool endsWithStdin = false)
      : m_endsWithStdin(endsWithStdin) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> environment = std::move(extraEnvironment);
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);  // earlier entries win for getenv
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);

    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
  }

  ~Child() {
    stop();
    if (m_stdout >= 0) close(m_stdout);
  }

  bool started() const { return m_pid > 0; }

  // The next line the child writes, without its newline; empty after the deadline or at its end.
  std::string readLine(std::chrono::milliseconds timeout = 20s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (size_t end = m_buffer.find('\n'); end != std::string::npos) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{m_stdout, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[512];
      ssize_t got = read(m_stdout, chunk, sizeof chunk);
      if (got <= 0) return {};
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  // Closes its stdin (the keyring session then tidies up its bus), asks it to end, and at last
  // kills it.
  void stop() {
    if (m_stdin >= 0) {
      close(m_stdin);
      m_stdin = -1;
    }
    if (m_pid <= 0) return;
    if (!m_endsWithStdin || !waitForExit(5s)) {
      kill(m_pid, SIGTERM);
      if (!waitForExit(5s)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
    }
    m_pid = -1;
  }

 private:
  bool waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return true;
      usleep(10'000);
    }
    return false;
  }

  bool m_endsWithStdin = false;
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::string m_buffer;
};

std::filesystem::path makeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lanternby-auth-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The local service on a free loopback port, with its data in `dataDirectory`.
struct RunningService {
  explicit RunningService(const std::filesystem::path& dataDirectory)
      : process({LANTERNBY_SERVICE_BINARY, "serve", "--listen", "127.0.0.1:0", "--data", dataDirectory.string(),
                 "--assets", LANTERNBY_SERVICE_ASSETS},
                {}) {
    std::string line = process.readLine();
    const std::string prefix = "lanternby-service: listening on ";
    if (line.starts_with(prefix)) url = line.substr(prefix.size());
    while (!url.empty() && url.back() == '/') url.pop_back();
  }

  Child process;
  std::string url;  // empty when the service did not start
};

class AuthIntegrationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = makeTemporaryDirectory();
    ASSERT_FALSE(s_root.empty());
    auto home = s_root / "home";
    auto runtime = s_root / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    // The login keyring is created unlocked with a password on stdin; the address is announced
    // once the daemon owns the Secret Service name, and the session lives as long as the shell's
    // stdin stays open.
    const char* script = R"(
            printf 'integration' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
            for i in $(seq 100); do
                dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' && break
                sleep 0.1
            done
            echo "$DBUS_SESSION_BUS_ADDRESS"
            exec cat >/dev/null)";
    s_keyring =
        new Child({"dbus-run-session", "--", "sh", "-c", script},
                  {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                   "XDG_DATA_HOME=" + (home / ".local/share").string(),
                   "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_CACHE_HOME=" + (home / ".cache").string()},
                  /*quiet=*/true, /*endsWithStdin=*/true);
    ASSERT_TRUE(s_keyring->started()) << "dbus-run-session could not be started";
    std::string address = s_keyring->readLine();
    ASSERT_TRUE(address.starts_with("unix:")) << "no D-Bus session with an unlocked keyring: '" << address << "'";
    // Before the first libsecret call, so every connection of this process goes to that bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  static void TearDownTestSuite() {
    delete s_keyring;
    s_keyring = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(s_root, ignored);
  }

  static CommandResult session(AuthCommands& commands, bool force) {
    std::promise<CommandResult> result;
    commands.session({{"force", force}}, [&](CommandResult value) { result.set_value(std::move(value)); });
    auto future = result.get_future();
    if (future.wait_for(60s) != std::future_status::ready) return Error{"no answer within a minute"};
    return future.get();
  }

  static std::unique_ptr<AuthCommands> hostCommands(const std::string& url) {
    auto created = AuthCommands::create(url);
    if (!created) {
      ADD_FAILURE() << created.error().code;
      return nullptr;
    }
    return std::move(created).value();
  }

  static std::filesystem::path s_root;
  static Child* s_keyring;
};

std::filesystem::path AuthIntegrationTest::s_root;
Child* AuthIntegrationTest::s_keyring = nullptr;

std::string describe(const CommandResult& result) {
  if (!result) return "error: " + result.error().code;
  return result.value().dump();
}

TEST_F(AuthIntegrationTest, TheSameStoredKeyGetsTheSameAccountAcrossRestarts) {
  ASSERT_TRUE(std::filesystem::exists(LANTERNBY_SERVICE_BINARY)) << LANTERNBY_SERVICE_BINARY << " is not built";
  auto dataDirectory = s_root / "service";
  std::filesystem::create_directories(dataDirectory);

  SecretServiceStore store;
  ASSERT_EQ(store.read(kInstallationService, kInstallationAccount).status, CredentialRead::Status::NotFound);

  std::string accountId, firstToken, storedText;
  {
    RunningService service(dataDirectory);
    ASSERT_FALSE(service.url.empty()) << "the service did not announce its address";
    auto commands = hostCommands(service.url);
    ASSERT_TRUE(commands);

    CommandResult first = session(*commands, false);
    ASSERT_TRUE(first.ok()) << describe(first);
    auto& record = first.value();
    ASSERT_TRUE(record["accessToken"].is_string());
    ASSERT_TRUE(record["account"]["id"].is_string());
    firstToken = record["accessToken"];
    accountId = record["account"]["id"];

    CredentialRead stored = store.read(kInstallationService, kInstallationAccount);
    ASSERT_EQ(stored.status, CredentialRead::Status::Found) << stored.error;
    storedText = std::string(stored.text.text());
    EXPECT_EQ(storedText.size(), 43u);

    // A forced renewal against the same service: a new token for the same account.
    CommandResult renewed = session(*commands, true);
    ASSERT_TRUE(renewed.ok()) << describe(renewed);
    EXPECT_NE(renewed.value()["accessToken"], firstToken);
    EXPECT_EQ(renewed.value()["account"]["id"], accountId);

    CommandResult signature = commands->signModerationChallenge({{"message", "lanternby-moderation-v1:probe"}});
    ASSERT_TRUE(signature.ok()) << describe(signature);
    EXPECT_EQ(signature.value()["publicKey"].get<std::string>().size(), 43u);
  }

  // Both restart: the service on its old data, the host with nothing but the stored key.
  RunningService service(dataDirectory);
  ASSERT_FALSE(service.url.empty()) << "the restarted service did not announce its address";
  auto commands = hostCommands(service.url);
  ASSERT_TRUE(commands);
  CommandResult again = session(*commands, false);
  ASSERT_TRUE(again.ok()) << describe(again);
  EXPECT_EQ(again.value()["account"]["id"], accountId);
  EXPECT_NE(again.value()["accessToken"], firstToken);

  CredentialRead stored = store.read(kInstallationService, kInstallationAccount);
  ASSERT_EQ(stored.status, CredentialRead::Status::Found);
  EXPECT_EQ(stored.text.text(), storedText);
}

TEST_F(AuthIntegrationTest, TheSecretServiceKeepsTheKeyAndRefusesABrokenOne) {
  SecretServiceStore store;
  ASSERT_EQ(store.read(kInstallationService, kInstallationAccount).status, CredentialRead::Status::NotFound);

  auto created = loadInstallationKey(store);
  ASSERT_TRUE(created.ok()) << created.error().code;
  CredentialRead stored = store.read(kInstallationService, kInstallationAccount);
  ASSERT_EQ(stored.status, CredentialRead::Status::Found) << stored.error;
  EXPECT_EQ(stored.text.size(), 43u);

  auto loaded = loadInstallationKey(store);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value().publicKey(), created.value().publicKey());

  // Another item under a different account is not the installation's.
  const std::string_view other = "AAAA";
  ASSERT_FALSE(store.write(kInstallationService, "someone-else",
                           {reinterpret_cast<const unsigned char*>(other.data()), other.size()}));
  EXPECT_EQ(store.read(kInstallationService, kInstallationAccount).text.text(), stored.text.text());

  const std::string padded = std::string(stored.text.text()) + "=";
  ASSERT_FALSE(store.write(kInstallationService, kInstallationAccount,
                           {reinterpret_cast<const unsigned char*>(padded.data()), padded.size()}));
  auto refused = loadInstallationKey(store);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "stored installation key is corrupt");
  EXPECT_EQ(store.read(kInstallationService, kInstallationAccount).text.text(), padded);
}

TEST_F(AuthIntegrationTest, AnUnreachableServiceIsReportedAsSuch) {
  // The discard port of the loopback interface, where nothing listens.
  auto commands = hostCommands("http://127.0.0.1:9");
  ASSERT_TRUE(commands);
  EXPECT_EQ(describe(session(*commands, false)), "error: authentication server is unavailable");
}

}  // namespace
}  // namespace lanternby::auth
