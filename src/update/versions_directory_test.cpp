// The Linux installer: release archives unpacked beside the running version, "current" switched
// in one step, and every failure leaving the running version and the restart target as they were.
#include "../platform/linux/versions_directory.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace lanternby::platform {
namespace {

namespace fs = std::filesystem;

// `type` is the ustar type flag: '0' is a file, '5' a directory, '2' a symbolic link. The default
// mode is not executable, so a program has to ask for 0755.
struct Member {
  std::string name;
  std::string content;
  char type = '0';
  unsigned mode = 0644;
};

// A ustar archive of the members, compressed with brotli: what tools/release makes with tar and brotli.
std::string releaseArchive(const std::vector<Member>& members) {
  std::string tar;
  for (const auto& member : members) {
    char header[512] = {};
    // The name field holds 100 bytes, so a longer name would be cut. The array starts zeroed,
    // which ends shorter names.
    std::memcpy(header, member.name.data(), std::min<std::size_t>(member.name.size(), 100));
    // Numbers are octal text: seven digits and the closing NUL fill the 8 bytes, so 0755 becomes
    // "0000755".
    std::snprintf(header + 100, 8, "%07o", member.mode);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(member.content.size()));
    std::snprintf(header + 136, 12, "%011o", 0);
    header[156] = member.type;
    // Six bytes take in the NUL that ends the magic, while the version "00" after it has none.
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum is taken with its own field read as eight spaces, and over every other field.
    // Both the blanks and the other values must therefore be in place before the sum.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // Six digits and a NUL take seven bytes, and the eighth keeps its space, as tar writes it.
    std::snprintf(header + 148, 8, "%06o", sum);
    tar.append(header, sizeof header);
    tar += member.content;
    // Content is padded to whole 512-byte blocks: 5 bytes get 507 more. The outer remainder keeps
    // empty content from gaining a full block.
    tar.append((512 - member.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of a tar archive.
  tar.append(1024, '\0');
  std::string compressed(BrotliEncoderMaxCompressedSize(tar.size()) + 16, '\0');
  // Goes in as the room available and comes back as the bytes written, to which the buffer is then
  // cut.
  std::size_t size = compressed.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, tar.size(),
                        reinterpret_cast<const std::uint8_t*>(tar.data()), &size,
                        reinterpret_cast<std::uint8_t*>(compressed.data()));
  compressed.resize(size);
  return compressed;
}

// The script names its version so that a test can tell which release it reads. The media file's
// inner directories have no entries of their own, so unpacking has to create them.
std::vector<Member> goodRelease(const std::string& version) {
  return {{"lanternby", "#!/bin/sh\necho " + version + "\n", '0', 0755},
          {"resources/", "", '5', 0755},
          {"resources/media/reading-room/water-loop.mp4", "water"}};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VersionsDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    m_root = fs::temp_directory_path() / ("lanternby-versions-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    // The running version, installed earlier.
    fs::create_directories(m_root / "0.1.10");
    std::ofstream(m_root / "0.1.10" / "lanternby") << "running";
    // The link's target is relative, as the tests expect when they read it back.
    fs::create_directory_symlink("0.1.10", m_root / "current");
  }
  void TearDown() override { fs::remove_all(m_root); }

  // What is in the directory besides the versions and "current" (an unpacking left behind).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(m_root)) {
      // A leading dot is what tells an unfinished unpacking from a version or "current".
      std::string name = entry.path().filename().string();
      if (name.starts_with(".")) names.push_back(name);
    }
    return names;
  }

  fs::path m_root;
};

TEST_F(VersionsDirectoryTest, UnpacksBesideTheRunningVersionAndSwitchesCurrentToIt) {
  VersionsDirectory versions(m_root, m_root / "0.1.10" / "lanternby");
  // Until something is installed, a restart starts the executable given to the constructor; after
  // the install below it goes through "current".
  EXPECT_EQ(versions.executableToRestart(), m_root / "0.1.10" / "lanternby");
  auto installed = versions.install("0.1.11", releaseArchive(goodRelease("0.1.11")));
  ASSERT_TRUE(installed.ok()) << installed.error().code;
  // read_symlink returns the stored target without resolving it, so this also checks that the link
  // stays relative.
  EXPECT_EQ(fs::read_symlink(m_root / "current"), "0.1.11");
  EXPECT_EQ(readFile(m_root / "current" / "lanternby"), "#!/bin/sh\necho 0.1.11\n");
  // Shows that the mode in the archive's header reached the unpacked file.
  EXPECT_EQ(::access((m_root / "current" / "lanternby").c_str(), X_OK), 0);
  EXPECT_EQ(readFile(m_root / "0.1.11" / "resources/media/reading-room/water-loop.mp4"), "water");
  EXPECT_EQ(readFile(m_root / "0.1.10" / "lanternby"), "running");  // the running one is untouched
  EXPECT_EQ(versions.executableToRestart(), m_root / "current" / "lanternby");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(VersionsDirectoryTest, ABadArchiveChangesNothing) {
  fs::create_directories(m_root.parent_path());
  // An absolute path beside the test's root, so that the end of the test can check that nothing
  // was written there.
  std::string outside = (m_root.parent_path() / "lanternby-outside-the-versions").string();
  // Apart from the unreadable streams, each archive has one fault and otherwise includes a
  // "lanternby". Where a name is bad, the good member comes first, so the refusal may come after a
  // file was already unpacked. In the case without an executable, the file is there but has mode
  // 0644.
  struct Case {
    const char* what;
    std::string archive;
    const char* error;
  } cases[] = {
      {"not brotli", "plain bytes", "the update archive cannot be read: it is not a whole brotli stream"},
      {"a name leaving the directory", releaseArchive({{"lanternby", "x", '0', 0755}, {"../escape", "x"}}),
       "the update archive holds a name that leaves its directory: ../escape"},
      {"an absolute name", releaseArchive({{"lanternby", "x", '0', 0755}, {outside, "x"}}),
       "the update archive holds a name that leaves its directory"},
      {"a symbolic link", releaseArchive({{"resources", "", '2'}, {"lanternby", "x", '0', 0755}}),
       "the update archive holds something other than files and directories: resources"},
      {"no executable", releaseArchive({{"resources/", "", '5', 0755}, {"lanternby", "not executable"}}),
       "the update archive holds no executable \"lanternby\""},
      {"cut short", releaseArchive(goodRelease("0.1.11")).substr(0, 40),
       "the update archive cannot be read: it is not a whole brotli stream"},
  };
  // The cases share one root that is not reset in between, so anything one of them left behind
  // would also show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionsDirectory versions(m_root, m_root / "0.1.10" / "lanternby");
    auto installed = versions.install("0.1.11", c.archive);
    ASSERT_FALSE(installed.ok());
    // rfind from position 0 matches only at the start, because some messages go on with a name,
    // and the absolute one differs between machines.
    EXPECT_EQ(installed.error().code.rfind(c.error, 0), 0u) << installed.error().code;
    EXPECT_EQ(fs::read_symlink(m_root / "current"), "0.1.10");
    EXPECT_FALSE(fs::exists(m_root / "0.1.11"));
    EXPECT_EQ(versions.executableToRestart(), m_root / "0.1.10" / "lanternby");
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(m_root.parent_path() / "escape"));

  VersionsDirectory versions(m_root, m_root / "0.1.10" / "lanternby");
  // The archive is good, so only the version can be the reason for refusal. It names a directory
  // under the root, and these would leave the root, be hidden, go through "current" or name
  // nothing.
  for (const char* version : {"../0.1.11", ".hidden", "current/x", ""})
    EXPECT_FALSE(versions.install(version, releaseArchive(goodRelease("x"))).ok()) << version;
  // Reinstalling the running version replaces nothing.
  auto again = versions.install("0.1.10", releaseArchive(goodRelease("0.1.10")));
  ASSERT_FALSE(again.ok());
  // The archive's script differs from the text "running", so an overwritten file would be noticed.
  EXPECT_EQ(readFile(m_root / "0.1.10" / "lanternby"), "running");
}

}  // namespace
}  // namespace lanternby::platform
