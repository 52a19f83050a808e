#pragma once

// The seats the presence hub holds for their owners, kept in the data directory so that they
// outlive a restart of the service, and (written every few seconds while they change) a crash.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace lanternby {

class HeldSeatsFile {
 public:
  static constexpr const char* kFileName = "held-seats.json";
  // Seats saved longer ago than this are not restored: a service that was down that long was
  // stopped rather than restarted, and its room should not fill with people who have left.
  static constexpr std::chrono::minutes kMaxAge{10};

  explicit HeldSeatsFile(std::filesystem::path dataDir);

  // What a previous process saved, if it is recent enough (a stale file is removed). A fresh
  // file is kept until the next save replaces it, so a second crash right after a restart
  // still finds the seats; the next saveIfChanged() always writes.
  std::optional<std::string> take();
  // Replaces the file atomically: a temporary file, fsync, rename, fsync of the directory.
  // False when it could not be written (the previous file, if any, is then left as it was).
  bool save(const std::string& text);
  // save() when the seats differ from the last ones saved; the time of saving does not count.
  bool saveIfChanged(const std::string& text);

 private:
  bool write(const std::string& text);

  std::filesystem::path m_dataDir;
  std::mutex m_mutex;
  std::optional<std::string> m_lastSaved;  // without its time
};

}  // namespace lanternby
