#include "service/app/held_seats_file.h"

#include "service/base/json.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lanternby {

namespace {

// Two exports of unchanged seats differ only in their time of saving.
std::string withoutTime(const std::string& text) {
  auto json = parseJsonObject(text);
  if (!json) return text;
  json->erase("savedAt");
  return toJsonText(*json);
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

HeldSeatsFile::HeldSeatsFile(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}

std::optional<std::string> HeldSeatsFile::take() {
  std::lock_guard lock(m_mutex);
  std::filesystem::path file = m_dataDir / kFileName;
  std::error_code error;
  std::filesystem::remove(m_dataDir / (std::string(kFileName) + ".tmp"), error);  // a write cut short
  auto writtenAt = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  bool fresh = std::filesystem::file_time_type::clock::now() - writtenAt <= kMaxAge;
  if (!in || !fresh) {
    std::filesystem::remove(file, error);
    return std::nullopt;
  }
  // The file stays until this process writes its own seats over it: a crash before that would
  // otherwise lose every seat it held.
  m_lastSaved.reset();
  return text.str();
}

bool HeldSeatsFile::save(const std::string& text) {
  std::lock_guard lock(m_mutex);
  if (!write(text)) return false;
  m_lastSaved = withoutTime(text);
  return true;
}

bool HeldSeatsFile::saveIfChanged(const std::string& text) {
  std::lock_guard lock(m_mutex);
  std::string comparable = withoutTime(text);
  if (comparable == m_lastSaved) return true;
  if (!write(text)) return false;
  m_lastSaved = std::move(comparable);
  return true;
}

bool HeldSeatsFile::write(const std::string& text) {
  std::filesystem::path file = m_dataDir / kFileName;
  std::filesystem::path temporary = m_dataDir / (std::string(kFileName) + ".tmp");
  // Account ids and what people are doing: readable by the owner of the data only.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself must reach the disk, or a crash could bring the old file back.
  int directory = ::open(m_dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return true;
}

}  // namespace lanternby
