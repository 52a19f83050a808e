/*
 * Pins down the order of versions and the outcomes of reading a manifest. The version cases run
 * through one table. The manifest cases start from one valid text that is read for several running
 * versions and platforms, followed by a table of broken texts matched with their exact errors.
 */
#include "release_manifest.h"

#include <gtest/gtest.h>

namespace lanternby::update {
namespace {

// `order` is where `a` stands relative to `b`. In "beta.2" against "beta.10" the words tie and 2
// is less than 10, so the answer is -1, where plain text order would say the opposite.
TEST(ReleaseVersions, CompareAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"0.1.11", "0.1.10", 1},
      {"0.1.10", "0.1.10", 0},
      {"0.2.0", "0.1.99", 1},
      {"0.1.9", "0.1.10", -1},
      {"1.0.0", "0.99.99", 1},
      {"v0.1.11", "0.1.11", 0},
      {"0.1.11-beta.2", "0.1.11-beta.10", -1},
      {"0.1.11-beta", "0.1.11", -1},
      {"0.1.11-1", "0.1.11-alpha", -1},
      {"0.1.11+build.7", "0.1.11", 0},
      {"0.1", "0.1.0", std::nullopt},
      {"0.1.x", "0.1.0", std::nullopt},
      {"01.1.0", "1.1.0", std::nullopt},
      {"", "0.1.0", std::nullopt},
      {"0.1.0-", "0.1.0", std::nullopt},
  };
  // The optionals are compared whole, so "not a version" cannot pass for "equal".
  for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(ReleaseManifest, OffersOnlyANewerSignedReleaseForThisPlatform) {
  // The signatures here are mere placeholders: the reader only requires one that is not empty, and
  // verifying it is left to the installing step.
  const std::string newer = R"({"version":"0.1.11","notes":"Quieter lamps","pub_date":"2026-12-18T20:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://releases.lanternby.app/releases/a.tar.br","signature":"c2ln"},
                 "darwin-aarch64":{"url":"https://releases.lanternby.app/releases/b.tar.br","signature":"c2ln"}}})";
  auto offered = readReleaseManifest(newer, "linux-x86_64", "0.1.10");
  ASSERT_TRUE(offered.ok()) << offered.error().code;
  // ok() only says the manifest could be read; the optional inside says whether it offers a
  // release.
  ASSERT_TRUE(offered.value());
  EXPECT_EQ(offered.value()->version, "0.1.11");
  EXPECT_EQ(offered.value()->notes, "Quieter lamps");
  EXPECT_EQ(offered.value()->date, "2026-12-18T20:00:00Z");
  EXPECT_EQ(offered.value()->url, "https://releases.lanternby.app/releases/a.tar.br");
  // The raw text must come back byte for byte, line breaks included.
  EXPECT_EQ(offered.value()->rawJson, newer);

  // Nothing newer, or nothing for this platform yet: no release, not an error.
  for (const char* running : {"0.1.11", "0.2.0"}) {
    // The first running version equals the manifest's and the second is above it, so neither may
    // lead to an offer.
    auto none = readReleaseManifest(newer, "linux-x86_64", running);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value()) << running;
  }
  auto otherPlatform = readReleaseManifest(newer, "linux-aarch64", "0.1.10");
  ASSERT_TRUE(otherPlatform.ok());
  EXPECT_FALSE(otherPlatform.value());

  // The cases follow the order of the reader's checks, each getting one check further than the
  // case before. The first error met is the one reported.
  struct Broken {
    const char* json;
    const char* error;
  } broken[] = {
      {"[]", "the release manifest is not a JSON object"},
      {R"({"version":"latest","platforms":{}})", "the release manifest names no valid version"},
      {R"({"version":"0.1.11"})", "the release manifest lists no platforms"},
      {R"({"version":"0.1.11","platforms":{"linux-x86_64":{"url":"http://releases.lanternby.app/a","signature":"s"}}})",
       "the release archive's address is not https (or http on this machine)"},
      {R"({"version":"0.1.11","platforms":{"linux-x86_64":{"url":"https://releases.lanternby.app/a"}}})",
       "the release has no signature"},
  };
  for (const auto& c : broken) {
    auto read = readReleaseManifest(c.json, "linux-x86_64", "0.1.10");
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().code, c.error);
  }
  // Plain http passes only because the address is this machine's own; the same scheme with a
  // remote host is refused in the table above.
  EXPECT_TRUE(isAllowedReleaseUrl("http://127.0.0.1:9000/releases/a.tar.br"));
  EXPECT_FALSE(isAllowedReleaseUrl("file:///tmp/a.tar.br"));
}

}  // namespace
}  // namespace lanternby::update
