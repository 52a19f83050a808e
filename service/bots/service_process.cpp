/*
 * Runs the service binary as a child process and learns its address from what it prints. The
 * constructor makes a data directory, spawns the child with its stdout on a pipe and waits for the
 * listening line; a failed pipe, start or announcement is left in m_error. admin runs the same
 * binary on the same data directory, and the destructor stops the child before it removes that
 * directory.
 */
#include "service/bots/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

// POSIX leaves this declaration to the program; spawn uses it to pass on the parent's environment.
extern char** environ;

namespace lanternby::bots {

namespace {

pid_t spawn(const std::vector<std::string>& arguments, int stdoutFd) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 creates the new descriptor without the close-on-exec flag, so the child keeps its stdout
  // while the O_CLOEXEC originals close.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  int status = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

// Polls every 10 ms. Gives the exit status, 128 plus the signal number for a killed child (137 for
// SIGKILL), -1 when waitpid fails, and -2 when the limit passes. stop relies on -2 to know that
// the child is still running.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    ::usleep(10'000);
  }
  return -2;
}

}  // namespace

ServiceProcess::ServiceProcess(std::filesystem::path binary, std::filesystem::path assets,
                               std::vector<std::string> extraArguments)
    : m_binary(std::move(binary)) {
  std::random_device random;
  m_dataDir = std::filesystem::temp_directory_path() /
              ("lanternby-service-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(m_dataDir);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    m_error = "pipe failed";
    return;
  }
  std::vector<std::string> arguments = {m_binary.string(),  "serve",    "--listen",     "127.0.0.1:0", "--data",
                                        m_dataDir.string(), "--assets", assets.string()};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  // The parent's copy of the write end is closed next; while it stayed open, a child that died
  // early would never show up as end of file.
  m_pid = spawn(arguments, pipeFds[1]);
  ::close(pipeFds[1]);
  if (m_pid < 0) {
    ::close(pipeFds[0]);
    m_error = "cannot start " + m_binary.string();
    return;
  }

  // The first line says where it listens: "lanternby-service: listening on http://HOST:PORT".
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // poll waits at most 100 ms at a time, so the deadline is still checked when the child prints
  // nothing.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{pipeFds[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
    if (count <= 0) break;
    line.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipeFds[0]);  // later output goes nowhere; the service ignores SIGPIPE
  const std::string prefix = "lanternby-service: listening on http://";
  auto start = line.find(prefix);
  auto colon = start == std::string::npos ? std::string::npos : line.rfind(':', line.find('\n'));
  // A colon inside the prefix means that no port followed the host.
  if (start == std::string::npos || colon == std::string::npos || colon < start + prefix.size()) {
    m_error = "the service did not say where it listens: " + line;
    stop();
    return;
  }
  m_host = line.substr(start + prefix.size(), colon - start - prefix.size());
  m_port = std::atoi(line.c_str() + colon + 1);
}

ServiceProcess::~ServiceProcess() {
  stop();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_dataDir, ignored);
}

std::string ServiceProcess::url() const { return "http://" + m_host + ":" + std::to_string(m_port); }

int ServiceProcess::admin(const std::vector<std::string>& words) const {
  std::vector<std::string> arguments = {m_binary.string(), "admin", "--data", m_dataDir.string()};
  arguments.insert(arguments.end(), words.begin(), words.end());
  // Discards the command's normal output. If the open fails, spawn gets -1 and the child inherits
  // the parent's stdout.
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = spawn(arguments, devNull);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) return -1;
  return waitFor(pid, std::chrono::seconds(30));
}

int ServiceProcess::stop() {
  if (m_pid <= 0) return -1;
  ::kill(m_pid, SIGTERM);
  int status = waitFor(m_pid, std::chrono::seconds(10));
  if (status == -2) {
    ::kill(m_pid, SIGKILL);
    status = waitFor(m_pid, std::chrono::seconds(5));
  }
  // A second call, such as the destructor's, then returns early instead of signalling a pid the
  // system may have given to another process.
  m_pid = -1;
  return status;
}

}  // namespace lanternby::bots
