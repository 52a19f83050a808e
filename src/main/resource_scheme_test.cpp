/*
 * Builds a small directory tree on disk for each test and asks a scheme limited to its
 * reading-room directory for files in and around it. encode() makes addresses the way pages do,
 * and get() creates a fresh scheme for each request. The tests separate three outcomes: content
 * for files inside, 403 for what lies outside, and 404 for names inside that are no regular file.
 */
#include "resource_scheme.h"

#include <fstream>

#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

namespace fs = std::filesystem;

class ResourceSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests do not share a tree; remove_all
    // clears what an interrupted run may have left.
    m_root = fs::temp_directory_path() /
             ("lanternby-resources-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    m_media = m_root / "resources" / "media" / "reading-room";
    fs::create_directories(m_media);
    write(m_media / "dusk-harp-loop.mp3", "ID3-harp-bytes");
    write(m_media / "water loop.mp4", "ftyp-water");
    write(m_root / "resources" / "secret.txt", "not for pages");
    // A check on the text prefix alone would let this name through, as it begins with
    // "reading-room"; comparing components does not.
    write(m_root / "resources" / "media" / "reading-room-other.mp3", "sibling with a shared prefix");
    fs::create_symlink(m_root / "resources" / "secret.txt", m_media / "link-out.mp3");
    fs::create_directories(m_media / "nested");
  }
  void TearDown() override { fs::remove_all(m_root); }

  static void write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  static std::string encode(const fs::path& path) {
    // As pages build the address: the whole path percent-encoded.
    std::string encoded;
    // Unsigned, because isalnum needs a non-negative value and a negative char would print as more
    // than two digits. The slash is escaped too, so the decoded path starts with "//".
    for (unsigned char c : path.string()) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        encoded += static_cast<char>(c);
      } else {
        // Room for the percent sign, two hexadecimal digits and the closing null.
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        encoded += escape;
      }
    }
    return "asset://localhost/" + encoded;
  }

  platform::SchemeResponse get(const std::string& uri, std::optional<std::string> range = std::nullopt) {
    ResourceScheme scheme(m_media);
    return scheme.serve({uri, "GET", std::move(range)});
  }

  fs::path m_root;
  fs::path m_media;
};

TEST_F(ResourceSchemeTest, ServesTheReadingRoomMedia) {
  auto harp = get(encode(m_media / "dusk-harp-loop.mp3"));
  EXPECT_EQ(harp.status, 200);
  EXPECT_EQ(harp.body, "ID3-harp-bytes");
  EXPECT_EQ(harp.contentType, "audio/mpeg");

  // Also when only the separators are left as they are.
  auto water = get("asset://localhost" + (m_media / "water%20loop.mp4").string());
  EXPECT_EQ(water.status, 200);
  EXPECT_EQ(water.contentType, "video/mp4");

  // Both ends of a range are included, so 0-3 is four bytes.
  auto range = get(encode(m_media / "water loop.mp4"), "bytes=0-3");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "ftyp");
}

TEST_F(ResourceSchemeTest, RefusesEverythingOutsideTheDirectory) {
  for (const std::string& uri : {
           encode(m_root / "resources" / "secret.txt"),
           encode(m_media / ".." / ".." / "secret.txt"),
           encode(m_media / "link-out.mp3"),  // a link that leads out
           encode(m_root / "resources" / "media" / "reading-room-other.mp3"),
           encode(m_media),
           encode("/etc/passwd"),
           "asset://otherhost" + encode(m_media / "dusk-harp-loop.mp3").substr(17),
           std::string("asset://localhost/relative/path.mp3"),
       }) {
    SCOPED_TRACE(uri);
    auto response = get(uri);
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.body, "forbidden");
  }
}

TEST_F(ResourceSchemeTest, MissingFilesInsideAreNotFound) {
  EXPECT_EQ(get(encode(m_media / "absent.mp3")).status, 404);
  // This one resolves inside the directory, so allowedFile accepts it and the regular-file check
  // in serve gives the 404; the absent file fails in allowedFile.
  EXPECT_EQ(get(encode(m_media / "nested")).status, 404);  // a directory is not a file
}

TEST_F(ResourceSchemeTest, AMissingDirectoryRefusesAll) {
  // The file asked for does exist; the refusal comes from the allowed directory that cannot be
  // resolved.
  ResourceScheme scheme(m_root / "nowhere");
  EXPECT_EQ(scheme.serve({encode(m_media / "dusk-harp-loop.mp3"), "GET", std::nullopt}).status, 403);
}

}  // namespace
}  // namespace lanternby::host
