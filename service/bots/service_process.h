// Starts `lanternby-service serve` on a free loopback port with a fresh data directory, for
// tests and benchmarks, and stops it again.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lanternby::bots {

class ServiceProcess {
 public:
  // binary: the lanternby-service executable; assets: the repository's data/ directory.
  ServiceProcess(std::filesystem::path binary, std::filesystem::path assets,
                 std::vector<std::string> extraArguments = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Empty when the service started; otherwise what went wrong.
  const std::string& error() const { return m_error; }
  const std::string& host() const { return m_host; }
  int port() const { return m_port; }
  std::string url() const;
  pid_t pid() const { return m_pid; }
  const std::filesystem::path& dataDir() const { return m_dataDir; }

  // Runs `lanternby-service admin --data DIR words...`; returns its exit status.
  int admin(const std::vector<std::string>& words) const;
  // SIGTERM, then waits (SIGKILL after 10 s). Returns the exit status, or -1.
  int stop();

 private:
  std::filesystem::path m_binary;
  std::filesystem::path m_dataDir;
  std::string m_error;
  std::string m_host;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace lanternby::bots
