/*
 * Runs the service binary as a child process, sends both of its output streams to files in a
 * temporary directory and talks to it over loopback HTTP. Short commands are run to their end and
 * their output collected. A long-lived server is started on a port the system picks, and its
 * captured stdout is polled until the start line reveals that port. Requests are then built from
 * the port. Once the exit has been collected, m_exited blocks further signals, because the system
 * may give the old process id to another process.
 */
#include "service/testing/service_process.h"

#include "service/base/json.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lanternby::testing {

namespace {

using namespace std::chrono_literals;

// Sanitizer builds start slowly on a busy machine.
constexpr auto kStartTimeout = 30s;

// A file that cannot be opened reads as empty text, so polling may begin before the child has
// written anything.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Returns the child's process id, or -1 when it could not be started. The binary path is taken by
// value because argv needs pointers to writable characters.
pid_t spawn(std::string binary, const std::vector<std::string>& args, const std::filesystem::path& out,
            const std::filesystem::path& err) {
  std::vector<char*> argv;
  argv.push_back(binary.data());
  // argv points into these strings, so the vector must neither grow nor go away before posix_spawn
  // returns.
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  // posix_spawn finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened in the child only; the parent's own stdout and stderr stay as
  // they are.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Polls for the child's exit and collects it, which can succeed only once per child. A normal exit
// gives its code, and death by a signal gives 128 plus the signal number, as shells do: SIGKILL is
// 9, so 137. Nothing means the time ran out and the child is still to be collected.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The deadline is tested after waitpid, so a timeout of zero still makes one check.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

CommandResult runServiceCommand(const std::vector<std::string>& args) {
  TempDir logs;
  CommandResult result;
  pid_t pid = spawn(LANTERNBY_SERVICE_BINARY, args, logs.path() / "out", logs.path() / "err");
  if (pid < 0) return result;
  // Real results are never negative, so -1 can stand for a command that ran out of time. A command
  // that did not start keeps the same default.
  result.status = waitFor(pid, 60s).value_or(-1);
  if (result.status == -1) {
    ::kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitFor(pid, 5s);
  }
  // The files must be read before the return, since the temporary directory goes away with this
  // function.
  result.out = readFile(logs.path() / "out");
  result.err = readFile(logs.path() / "err");
  return result;
}

// From here on each early return destroys the half-started object, and its destructor stops a
// child that is still running.
std::unique_ptr<ServiceProcess> ServiceProcess::start(Options options, std::string& why) {
  std::unique_ptr<ServiceProcess> process(new ServiceProcess());
  process->m_logs = std::make_unique<TempDir>();
  if (options.dataDir) {
    process->m_dataDir = *options.dataDir;
  } else {
    // Only a directory created here is owned and removed later; one passed in by the caller
    // survives, so a second process can be started on the same data.
    process->m_ownedData = std::make_unique<TempDir>();
    process->m_dataDir = process->m_ownedData->path();
  }
  std::vector<std::string> args{
      "serve", "--listen", "127.0.0.1:0", "--data", process->m_dataDir.string(), "--assets", options.assets.string()};
  // Without --web the service would look for build/web/dist under the working directory.
  args.push_back("--web");
  // The fallback names a path inside the log directory that start does not create.
  args.push_back(options.webDir ? options.webDir->string() : (process->m_logs->path() / "no-web").string());
  for (auto& extra : options.extraArgs) args.push_back(extra);
  process->m_pid =
      spawn(options.binary.string(), args, process->m_logs->path() / "out", process->m_logs->path() / "err");
  if (process->m_pid < 0) {
    why = "cannot start " + options.binary.string();
    return nullptr;
  }
  constexpr std::string_view kPrefix = "lanternby-service: listening on http://127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole file is read again on each round, as the line may arrive in pieces. The port is
    // taken only once the newline is there; otherwise "...:43" could be read from a line that ends
    // up as "...:43127".
    std::string out = process->stdoutText();
    auto at = out.find(kPrefix);
    auto end = out.find('\n', at);
    if (at != std::string::npos && end != std::string::npos) {
      process->m_port = std::atoi(out.substr(at + kPrefix.size(), end - at - kPrefix.size()).c_str());
      return process;
    }
    // A zero timeout only looks. If the child has gone, this call has collected it, so m_exited
    // must be set before the destructor runs.
    if (auto status = waitFor(process->m_pid, 0ms)) {
      process->m_exited = true;
      why = "the service exited with " + std::to_string(*status) + ": " + process->stderrText();
      return nullptr;
    }
    std::this_thread::sleep_for(20ms);
  }
  why = "no start line within the time limit: " + process->stderrText();
  return nullptr;
}

ServiceProcess::~ServiceProcess() {
  // The body ends the child before the members are destroyed, so the data and log directories are
  // removed only afterwards.
  if (m_pid > 0 && !m_exited && !stop(SIGTERM, 5s)) killHard();
}

std::string ServiceProcess::url(std::string_view path) const {
  return "http://" + m_host + ":" + std::to_string(m_port) + std::string(path);
}

std::optional<int> ServiceProcess::stop(int signal, std::chrono::milliseconds timeout) {
  // Nothing is returned here too, so a caller cannot tell an earlier exit from a timeout by the
  // result alone.
  if (m_exited) return std::nullopt;
  ::kill(m_pid, signal);
  auto status = waitFor(m_pid, timeout);
  if (status) m_exited = true;
  return status;
}

void ServiceProcess::killHard() {
  if (m_exited) return;
  ::kill(m_pid, SIGKILL);
  waitFor(m_pid, 10s);
  m_exited = true;
}

std::string ServiceProcess::stdoutText() const { return readFile(m_logs->path() / "out"); }
std::string ServiceProcess::stderrText() const { return readFile(m_logs->path() / "err"); }

net::ClientResponse ServiceProcess::request(const std::string& method, std::string_view path,
                                            std::optional<std::string> body,
                                            std::vector<std::pair<std::string, std::string>> headers) const {
  net::ClientRequest request;
  request.method = method;
  request.url = url(path);
  request.headers = std::move(headers);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
  }
  auto response = net::sendRequest(request);
  // A transport failure becomes status 0, which no HTTP answer has, with the error code in the
  // body.
  if (!response) return net::ClientResponse{0, {}, "transport: " + response.error().code};
  return *response;
}

net::ClientResponse ServiceProcess::authorized(const std::string& method, std::string_view path,
                                               const std::string& token, std::optional<std::string> body) const {
  return request(method, path, std::move(body), {{"Authorization", "Bearer " + token}});
}

net::ClientResponse ServiceProcess::signIn(const TestIdentity& identity) const {
  auto challenge = request("POST", "/v1/auth/challenge");
  auto json = parseJsonObject(challenge.body);
  // A failed challenge is handed back as it came, so the caller sees the status of the step that
  // failed.
  if (challenge.status != 200 || !json) return challenge;
  auto id = jsonText(*json, "challengeId").value_or("");
  auto text = jsonText(*json, "challenge").value_or("");
  return request("POST", "/v1/auth/session", identity.sessionBody(id, text));
}

}  // namespace lanternby::testing
