// The desktop application's releases over real HTTP (serve --releases DIR): the manifest the
// updater checks, archives with ranges, and what an operator's mistakes turn into.

#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lanternby::testing {
namespace {

constexpr char kManifest[] = R"({"version":"0.1.11","notes":"Quieter lamps","pub_date":"2026-12-18T20:00:00Z",
  "platforms":{"linux-x86_64":{"url":"http://127.0.0.1/releases/lanternby-0.1.11.tar.br","signature":"c2ln"}}})";

// Each test gets its own releases tree with published files and some that must stay unreachable.
// Tests rewrite the manifest while the service runs, as an operator would.
class ReleaseFilesTest : public ServiceFixture {
 protected:
  void SetUp() override {
    auto root = m_tree.path();
    write(root / "releases/latest.json", kManifest);
    std::string archive;
    // The pattern repeats every 253 bytes, so neighbouring offsets differ: byte 4000 is 205 and
    // byte 3999 is 204. A range that starts one byte off would not match.
    for (int i = 0; i < 4096; ++i) archive.push_back(static_cast<char>(i % 253));
    write(root / "releases/lanternby-0.1.11.tar.br", archive);
    // From here on come files that must not be served: an unfinished archive in a hidden
    // directory, and a file outside the tree with a symlink to it from inside.
    write(root / "releases/.staging/lanternby-0.1.12.tar.br", "not published");
    write(root / "private.key", "outside the releases directory");
    std::filesystem::create_symlink(root / "private.key", root / "releases/key.txt");
    // Comes last so that the directory named by serveArgs() exists before the fixture is set up;
    // serve stops when it does not.
    ServiceFixture::SetUp();
  }

  std::vector<std::string> serveArgs() const override { return {"--releases", (m_tree.path() / "releases").string()}; }

  static void write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // Opening truncates an existing file, and the temporary stream closes at the end of the
    // statement, so the next request reads the complete new content.
    std::ofstream(path, std::ios::binary) << content;
  }
  std::filesystem::path manifestFile() const { return m_tree.path() / "releases/latest.json"; }

  TempDir m_tree;
};

TEST_F(ReleaseFilesTest, ServesTheManifestFreshAndTheArchivesWithRanges) {
  auto manifest = service().request("GET", "/latest.json");
  ASSERT_EQ(manifest.status, 200) << manifest.body;
  EXPECT_EQ(manifest.header("content-type"), "application/json; charset=utf-8");
  // With no-store, caches keep no copy, so an updater's check reaches the service and sees what is
  // published now.
  EXPECT_EQ(manifest.header("cache-control"), "no-store");
  EXPECT_EQ(jsonText(body(manifest), "version"), "0.1.11");

  auto archive = service().request("GET", "/releases/lanternby-0.1.11.tar.br");
  ASSERT_EQ(archive.status, 200);
  EXPECT_EQ(archive.body.size(), 4096u);
  // An open-ended range: from byte 4000 to the end, the last 96 of 4096 bytes.
  auto part = service().request("GET", "/releases/lanternby-0.1.11.tar.br", std::nullopt, {{"Range", "bytes=4000-"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, archive.body.substr(4000));

  // Publishing is replacing the file: the next check sees the new release.
  write(manifestFile(), std::string(kManifest).replace(std::string(kManifest).find("0.1.11"), 6, "0.1.12"));
  // Only the first "0.1.11" is replaced, which is the version field; the archive's address in the
  // manifest still names the old file.
  EXPECT_EQ(jsonText(body(service().request("GET", "/latest.json")), "version"), "0.1.12");
}

TEST_F(ReleaseFilesTest, NothingOutsideThePublishedFilesAndABrokenManifestIsNotPassedOn) {
  // The symlink, parent steps both plain and percent-encoded, the staging directory, the manifest
  // under the archives' path, the bare directory and a missing name all get the same 404.
  for (const char* path : {"/releases/key.txt", "/releases/../private.key", "/releases/%2e%2e/private.key",
                           "/releases/.staging/lanternby-0.1.12.tar.br", "/releases/latest.json", "/releases/",
                           "/releases/missing.tar.br"}) {
    EXPECT_EQ(service().request("GET", path).status, 404) << path;
  }
  EXPECT_EQ(service().request("POST", "/latest.json", std::string("{}")).status, 405);

  struct Case {
    std::string content;
    int status;
  } cases[] = {
      {"{not json", 503},
      {R"({"version":"0.1.12"})", 503},  // no archive for any platform
      {R"({"version":"","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", 503},
      {R"({"version":"0.1.12","platforms":{"linux-x86_64":{"url":"u"}}})", 503},  // unsigned
  };
  // A broken manifest is answered with 503 rather than handed to the updater, and the earlier good
  // one is not served in its place.
  for (const auto& c : cases) {
    write(manifestFile(), c.content);
    auto answer = service().request("GET", "/latest.json");
    EXPECT_EQ(answer.status, c.status) << c.content;
    EXPECT_EQ(errorOf(answer), "release-manifest-invalid") << c.content;
  }
  // No manifest at all means nothing is published, which is 404 and not the 503 of a broken one.
  std::filesystem::remove(manifestFile());
  auto none = service().request("GET", "/latest.json");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(errorOf(none), "no-release");
}

// Runs the command without the fixture because it is expected to exit by itself. The data
// directory does not exist either, so the message is checked for the option at fault.
TEST(ReleaseOptions, AReleasesDirectoryThatDoesNotExistStopsTheStart) {
  auto result =
      runServiceCommand({"serve", "--data", "/nonexistent/never-created", "--releases", "/nonexistent/releases"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--releases"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lanternby::testing
