/*
 * Turns a brotli-compressed ustar archive held in memory into an installed version and makes it
 * the one a restart runs. install checks the version name, lets unpack fill a hidden directory,
 * renames that directory into place and switches the link last, so a failure while unpacking
 * touches neither the installed versions nor the link. unpack decompresses the whole archive
 * before walking it header by header through the small parsing helpers. The state that changes
 * after construction is m_installed, which install sets and executableToRestart reads.
 */
#include "versions_directory.h"

#include <brotli/decode.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lanternby::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;
constexpr std::size_t kUnpackedLimit = std::size_t(1) << 30;  // far above any release, far below the disk
constexpr char kExecutableName[] = "lanternby";
constexpr char kCurrentLink[] = "current";

// Decodes in passes of up to 64 KiB until the decoder stops asking for room. The whole input is
// supplied at once, so a decoder that wants more input has met a truncated archive, and that
// result fails like a corrupt one.
Result<std::string> decompress(std::string_view archive) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return Error{"the update archive cannot be read: out of memory"};
  std::string output;
  const auto* next = reinterpret_cast<const std::uint8_t*>(archive.data());
  std::size_t available = archive.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t buffer[1 << 16];
    std::uint8_t* out = buffer;
    std::size_t room = sizeof buffer;
    result = BrotliDecoderDecompressStream(decoder, &available, &next, &room, &out, nullptr);
    output.append(reinterpret_cast<char*>(buffer), sizeof buffer - room);
    // Checked after each pass, so a small archive that expands enormously is stopped at most one
    // buffer beyond the limit.
    if (output.size() > kUnpackedLimit) result = BROTLI_DECODER_RESULT_ERROR;
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(decoder);
  // Input left over after a complete stream is refused too, hence the test of available.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available != 0)
    return Error{"the update archive cannot be read: it is not a whole brotli stream"};
  return output;
}

// A header field ends at its first NUL or at its full width: a name that fills all 100 bytes has
// no NUL, find gives npos and substr keeps everything.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
  std::string_view value = header.substr(offset, length);
  return value.substr(0, value.find('\0'));
}

// Reads a ustar number: leading spaces are skipped and a space after the digits ends it, so
// "0000755 " gives 7*64 + 5*8 + 5 = 493. Text without a digit, or with another character before
// the end, gives no value. The widest field read here has 12 digits, or 36 bits, so the sum cannot
// overflow.
std::optional<std::uint64_t> octal(std::string_view text) {
  std::uint64_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional(value) : std::nullopt;
}

bool checksumMatches(std::string_view header) {
  auto stored = octal(field(header, 148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The checksum field cannot include itself, so its eight bytes count as spaces (8 * 32 = 256).
  // The other bytes are added as unsigned values, because a signed char would make bytes above 127
  // negative.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

// A member's name as a path inside the directory: relative, without "." or ".." parts.
std::optional<fs::path> memberPath(std::string_view name) {
  // An absolute name has to be refused here, since joining it to the target directory with
  // operator/ would discard that directory.
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path path;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    if (part == "." || part == "..") return std::nullopt;
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    // Empty parts are dropped, so "resources//a/" becomes resources/a: the doubled slash yields an
    // empty part, and the last slash leaves name empty, which ends the loop.
    if (!part.empty()) path /= std::string(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  if (path.empty()) return std::nullopt;
  return path;
}

Result<void> writeFile(const fs::path& path, std::string_view content, bool executable) {
  // O_EXCL makes an existing path an error, so an archive that lists the same file twice fails
  // instead of overwriting the first copy.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
  if (fd < 0) return Error{"cannot write " + path.string() + ": " + std::strerror(errno)};
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    // A signal may interrupt the write before any byte is taken; the same bytes are then tried
    // again. A short write is handled below by dropping just the part that was written.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return Error{"cannot write " + path.string() + ": " + why};
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // The result is kept rather than returned at once, so that the descriptor is closed whether or
  // not the sync worked.
  bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) return Error{"cannot write " + path.string() + ": " + std::strerror(errno)};
  return {};
}

// Gives 16 hex digits from 8 random bytes, high half first, so 0xA7 becomes "a7". Without random
// bytes the process id in decimal stands in.
std::string randomSuffix() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::to_string(::getpid());
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

// A version names a directory: digits, letters, ".", "-" and "+", not starting with a dot.
bool isVersionName(std::string_view version) {
  // Refusing a leading dot rules out "." and "..", and keeps versions apart from the hidden
  // working names that install creates in the same directory. A slash fails the loop below, so the
  // name stays a single path component.
  if (version.empty() || version.size() > 64 || version.front() == '.') return false;
  for (char c : version)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') return false;
  return true;
}

}  // namespace

fs::path VersionsDirectory::defaultRoot() {
  // A variable that is set but empty counts as unset, here and for the two below.
  if (const char* configured = std::getenv("LANTERNBY_VERSIONS_DIR"); configured && *configured) return configured;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return fs::path(data) / "lanternby" / "versions";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "lanternby" / "versions";
}

VersionsDirectory::VersionsDirectory(fs::path root, fs::path runningExecutable)
    : m_root(std::move(root)), m_runningExecutable(std::move(runningExecutable)) {}

Result<void> VersionsDirectory::unpack(std::string_view archive, const fs::path& directory) {
  auto tar = decompress(archive);
  if (!tar.ok()) return Error{tar.error().code};
  std::string_view rest = tar.value();
  bool ended = false;
  // Each turn consumes one header block and the padded content behind it. Fewer than 512 bytes
  // left without an end marker means a cut archive, which the check after the loop reports.
  while (rest.size() >= kBlock) {
    std::string_view header = rest.substr(0, kBlock);
    rest.remove_prefix(kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) {
      ended = true;  // the end marker
      break;
    }
    if (!checksumMatches(header) || field(header, 257, 5) != "ustar")
      return Error{"the update archive is not a ustar archive"};
    std::string name(field(header, 0, 100));
    // ustar splits a long path in two: the part before the joining slash is stored in the prefix
    // field.
    if (std::string_view prefix = field(header, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
    auto size = octal(field(header, 124, 12));
    auto mode = octal(field(header, 100, 8));
    auto path = memberPath(name);
    if (!size || !mode || !path) return Error{"the update archive holds a name that leaves its directory: " + name};
    // Content is padded to whole blocks: 1000 bytes take (1000 + 511) / 512 * 512 = 1024, and 0
    // bytes take none. Checking the padded size against rest keeps both the substr and the
    // remove_prefix below within the archive.
    std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > rest.size()) return Error{"the update archive ends inside " + name};
    std::string_view content = rest.substr(0, static_cast<std::size_t>(*size));
    rest.remove_prefix(static_cast<std::size_t>(padded));

    char type = header[156];
    std::error_code error;
    fs::path target = directory / *path;
    if (type == '5') {
      fs::create_directories(target, error);
      if (error) return Error{"cannot make " + target.string() + ": " + error.message()};
    } else if (type == '0' || type == '\0') {
      // An archive need not list a directory before its files, so missing parents are made here;
      // existing ones are no error.
      fs::create_directories(target.parent_path(), error);
      if (error) return Error{"cannot make " + target.parent_path().string() + ": " + error.message()};
      // Any one of the three execute bits makes the file 0755; the rest of the stored mode is
      // ignored.
      if (auto written = writeFile(target, content, (*mode & 0111) != 0); !written.ok()) return written;
    } else {
      // Links end up here, so no member can plant a link that a later member would be written
      // through.
      return Error{"the update archive holds something other than files and directories: " + name};
    }
  }
  if (!ended) return Error{"the update archive has no end"};
  return {};
}

Result<void> VersionsDirectory::install(std::string_view version, std::string_view archive) {
  if (!isVersionName(version)) return Error{"the update's version cannot name a directory: " + std::string(version)};
  std::error_code error;
  fs::create_directories(m_root, error);
  if (error) return Error{"cannot make " + m_root.string() + ": " + error.message()};

  // Unpacked beside the others under a hidden name; removed again whatever fails.
  fs::path incoming = m_root / (".incoming-" + std::string(version) + "-" + randomSuffix());
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } cleanup{incoming};
  // create_directory returns false without an error when the name already exists; that is refused
  // as well, so unpacking starts in an empty directory.
  if (!fs::create_directory(incoming, error) || error) return Error{"cannot make " + incoming.string()};
  if (auto unpacked = unpack(archive, incoming); !unpacked.ok()) return unpacked;
  fs::path executable = incoming / kExecutableName;
  // symlink_status does not follow links, so the name itself has to be a regular file.
  if (!fs::is_regular_file(fs::symlink_status(executable)) || ::access(executable.c_str(), X_OK) != 0)
    return Error{"the update archive holds no executable \"lanternby\""};

  // The version's directory: a fresh one, unless it is the one running (then nothing is replaced).
  fs::path versionDir = m_root / std::string(version);
  // Resolving links matters because the program may have been started through "current"; the
  // comparison below needs the real version directory.
  fs::path running = fs::weakly_canonical(m_runningExecutable, error).parent_path();
  if (fs::exists(versionDir, error)) {
    if (fs::weakly_canonical(versionDir, error) == running)
      return Error{"version " + std::string(version) + " is the one running"};
    // A directory cannot be renamed over one that has content, so the old copy is moved away
    // first. Failing to delete it afterwards does not stop the install.
    fs::path old = m_root / (".replaced-" + std::string(version) + "-" + randomSuffix());
    fs::rename(versionDir, old, error);
    if (error) return Error{"cannot set aside " + versionDir.string() + ": " + error.message()};
    fs::remove_all(old, error);
  }
  fs::rename(incoming, versionDir, error);
  if (error) return Error{"cannot move the update into " + versionDir.string() + ": " + error.message()};
  // From here the directory is an installed version, so the destructor is left nothing to remove.
  cleanup.path.clear();

  // The switch: a new link renamed over "current" (rename replaces it in one step).
  fs::path link = m_root / (".current-" + randomSuffix());
  // The link holds the bare version name, which resolves relative to the directory the link is in.
  fs::create_directory_symlink(std::string(version), link, error);
  if (!error) fs::rename(link, m_root / kCurrentLink, error);
  if (error) {
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::remove_all(versionDir, ignored);
    return Error{"cannot switch to version " + std::string(version) + ": " + error.message()};
  }
  // Set only after the link has been switched; until then executableToRestart keeps naming the
  // running executable.
  m_installed = true;
  return {};
}

fs::path VersionsDirectory::executableToRestart() const {
  // The path goes through the link, so it leads to whichever version "current" names when it is
  // opened.
  if (m_installed) return m_root / kCurrentLink / kExecutableName;
  return m_runningExecutable;
}

}  // namespace lanternby::platform
