// The browser build over real HTTP: content types, "/" as index.html, byte ranges, HEAD, no
// escapes from the web directory, and "/web-version.json".

#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lanternby::testing {
namespace {

// Each test gets a fresh tree in m_tree: the web directory that is served, and next to it a file
// that must stay unreachable. SetUp fills the tree first and hands over to the base fixture last;
// webDir() names the served part.
class StaticFilesTest : public ServiceFixture {
 protected:
  void SetUp() override {
    auto root = m_tree.path();
    write(root / "web/index.html", "<!doctype html><title>Lanternby</title>");
    // The length is passed because the content starts with a zero byte: built from the literal
    // alone, the string would end there and be empty.
    write(root / "web/app.wasm", std::string("\0asm\1\0\0\0", 8));
    write(root / "web/fonts/face.woff2", "wOF2....");
    write(root / "web/flags/pt.svg", "<svg/>");
    write(root / "web/web-version.json", R"({"buildId":"build-41","version":"0.1.10"})");
    std::string media;
    // The values repeat every 251 bytes, not every 256, so a slice that is off by a 256-byte block
    // would differ: byte 100 holds 100, byte 356 holds 105.
    for (int i = 0; i < 1000; ++i) media.push_back(static_cast<char>(i % 251));
    write(root / "web/sounds/rain.mp3", media);
    write(root / "secret.txt", "outside the web directory");
    // Links: one out of the directory (also through a linked directory), one within it.
    std::filesystem::create_symlink(root / "secret.txt", root / "web/escape.txt");
    std::filesystem::create_directory_symlink(root, root / "web/up");
    std::filesystem::create_symlink(root / "web/flags/pt.svg", root / "web/flags/portugal.svg");
    ServiceFixture::SetUp();
  }

  std::optional<std::filesystem::path> webDir() const override { return m_tree.path() / "web"; }

  // Creates missing parent directories, so the first call also makes web/ itself, which the links
  // in SetUp need. Binary mode keeps the bytes as given, and the temporary stream is closed before
  // the function returns.
  static void write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  TempDir m_tree;
};

TEST_F(StaticFilesTest, ServesTheBuildWithItsContentTypes) {
  struct Case {
    std::string path, type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},  {"/index.html", "text/html; charset=utf-8"},
      {"/app.wasm", "application/wasm"},  {"/fonts/face.woff2", "font/woff2"},
      {"/flags/pt.svg", "image/svg+xml"}, {"/sounds/rain.mp3", "audio/mpeg"},
  };
  for (const auto& c : cases) {
    auto answer = service().request("GET", c.path);
    EXPECT_EQ(answer.status, 200) << c.path;
    EXPECT_EQ(answer.header("content-type"), c.type) << c.path;
  }
  EXPECT_EQ(service().request("GET", "/app.wasm").body, std::string("\0asm\1\0\0\0", 8));
}

TEST_F(StaticFilesTest, AnswersByteRangesForMedia) {
  auto whole = service().request("GET", "/sounds/rain.mp3");
  // Fatal because substr(990) below throws when the body is shorter than that.
  ASSERT_EQ(whole.body.size(), 1000u);
  EXPECT_EQ(whole.header("accept-ranges"), "bytes");

  auto part = service().request("GET", "/sounds/rain.mp3", std::nullopt, {{"Range", "bytes=100-199"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("content-range"), "bytes 100-199/1000");
  EXPECT_EQ(part.body, whole.body.substr(100, 100));

  // A suffix range asks for the last 10 bytes: 1000 - 10 = 990 is where they begin.
  auto tail = service().request("GET", "/sounds/rain.mp3", std::nullopt, {{"Range", "bytes=-10"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(990));

  auto open = service().request("GET", "/sounds/rain.mp3", std::nullopt, {{"Range", "bytes=950-"}});
  EXPECT_EQ(open.header("content-range"), "bytes 950-999/1000");
  EXPECT_EQ(open.body.size(), 50u);

  // The last valid offset is 999, so a start at 1000 cannot be satisfied; the answer then gives
  // only the total size.
  auto beyond = service().request("GET", "/sounds/rain.mp3", std::nullopt, {{"Range", "bytes=1000-"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.header("content-range"), "bytes */1000");

  auto head = service().request("HEAD", "/sounds/rain.mp3");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_TRUE(head.body.empty());
}

TEST_F(StaticFilesTest, RevalidatesWithTheEntityTag) {
  auto first = service().request("GET", "/app.wasm");
  auto tag = first.header("etag");
  // Stops here without a tag, since *tag on an empty optional is undefined.
  ASSERT_TRUE(tag);
  auto again = service().request("GET", "/app.wasm", std::nullopt, {{"If-None-Match", *tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

TEST_F(StaticFilesTest, NothingOutsideTheWebDirectoryAndNoListings) {
  // Plain, percent-encoded and linked ways out must look just like a missing file. For example,
  // "/fonts/..%2f..%2fsecret.txt" decodes to two steps up from fonts/, first to web/, then to the
  // root that holds secret.txt.
  for (std::string path : {"/../secret.txt", "/%2e%2e/secret.txt", "/fonts/..%2f..%2fsecret.txt", "/fonts/", "/fonts",
                           "/.hidden", "/missing.js", "/index.html%00.js", "/escape.txt", "/up/secret.txt"}) {
    // Sent as raw bytes so no client tidies the path first.
    auto raw = net::sendRaw("127.0.0.1", service().port(),
                            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(raw) << path;
    EXPECT_TRUE(raw->starts_with("HTTP/1.1 404")) << path << ": " << raw->substr(0, 40);
    EXPECT_EQ(raw->find("outside the web directory"), std::string::npos) << path;
  }
  EXPECT_EQ(service().request("POST", "/index.html").status, 405);
  // A link is judged by where it leads: this one resolves inside web/ and is served, while
  // escape.txt above is refused.
  auto linkedWithin = service().request("GET", "/flags/portugal.svg");
  EXPECT_EQ(linkedWithin.status, 200);
  EXPECT_EQ(linkedWithin.body, "<svg/>");
}

TEST_F(StaticFilesTest, WebVersionComesFromTheBuildUntilAnOperatorBumpsIt) {
  auto served = service().request("GET", "/web-version.json?check=1718000000000");
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(served.header("cache-control"), "no-store");
  EXPECT_EQ(jsonText(body(served), "buildId"), "build-41");
  EXPECT_EQ(jsonText(body(served), "version"), "0.1.10");

  // The test restarts nothing between the admin calls and the requests, so each change has to show
  // in the next answer. The bumped id keeps the file's id as its prefix, here "build-41+".
  auto bumped = admin({"--web", webDir()->string(), "web-build", "bump"});
  ASSERT_EQ(bumped.status, 0) << bumped.err;
  std::string id = jsonText(body(service().request("GET", "/web-version.json")), "buildId").value_or("");
  EXPECT_TRUE(id.starts_with("build-41+")) << id;
  EXPECT_LE(id.size(), 160u);

  ASSERT_EQ(admin({"web-build", "set", "manual-7"}).status, 0);
  EXPECT_EQ(jsonText(body(service().request("GET", "/web-version.json")), "buildId"), "manual-7");
  // Clearing drops the override altogether: the answer returns to the file's id, not to the
  // earlier bumped one.
  ASSERT_EQ(admin({"web-build", "clear"}).status, 0);
  EXPECT_EQ(jsonText(body(service().request("GET", "/web-version.json")), "buildId"), "build-41");
}

}  // namespace
}  // namespace lanternby::testing
