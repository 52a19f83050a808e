#pragma once

// Starts the real lanternby-service for a test or a benchmark: an ephemeral loopback port, a fresh
// data directory, stdout and stderr captured to files. Stopped (SIGTERM, then SIGKILL) when destroyed.

#include "service/net/blocking_http_client.h"
#include "service/testing/temp_dir.h"
#include "service/testing/test_identity.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lanternby::testing {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs the service binary with these arguments (e.g. an admin command) and waits for it.
CommandResult runServiceCommand(const std::vector<std::string>& args);

class ServiceProcess {
 public:
  struct Options {
    std::filesystem::path binary = LANTERNBY_SERVICE_BINARY;  // the lanternby-service executable
    std::filesystem::path assets = LANTERNBY_DATA_DIR;        // the repository's data/ directory
    std::optional<std::filesystem::path> dataDir;             // default: a fresh one
    std::optional<std::filesystem::path> webDir;              // default: none
    std::vector<std::string> extraArgs;
  };

  // Nothing (with the reason in `why`) when it does not print its start line in time.
  static std::unique_ptr<ServiceProcess> start(Options, std::string& why);
  static std::unique_ptr<ServiceProcess> start(std::string& why) { return start(Options{}, why); }
  ~ServiceProcess();

  const std::string& host() const { return m_host; }
  int port() const { return m_port; }
  pid_t pid() const { return m_pid; }
  std::string url(std::string_view path) const;
  const std::filesystem::path& dataDir() const { return m_dataDir; }

  // Sends a signal and waits for the exit; nothing when it did not exit within `timeout`.
  std::optional<int> stop(int signal, std::chrono::milliseconds timeout);
  void killHard();
  std::string stdoutText() const;
  std::string stderrText() const;

  // One request to this service.
  net::ClientResponse request(const std::string& method, std::string_view path, std::optional<std::string> body = {},
                              std::vector<std::pair<std::string, std::string>> headers = {}) const;
  net::ClientResponse authorized(const std::string& method, std::string_view path, const std::string& token,
                                 std::optional<std::string> body = {}) const;

  // The whole authentication exchange; returns the session answer's body (parsed by the caller).
  net::ClientResponse signIn(const TestIdentity&) const;

 private:
  ServiceProcess() = default;

  std::unique_ptr<TempDir> m_ownedData;
  std::unique_ptr<TempDir> m_logs;
  std::filesystem::path m_dataDir;
  std::string m_host = "127.0.0.1";
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_exited = false;
};

}  // namespace lanternby::testing
