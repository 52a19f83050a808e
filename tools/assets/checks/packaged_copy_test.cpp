// tools/assets/copy-packaged puts the 254 flags, the two fonts and their
// licences into a build's output, with nothing inside a flag that could run
// or reach outside it.
#include "png_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

using namespace lanternby::assets;
namespace fs = std::filesystem;

namespace {

const std::string kRoot = LANTERNBY_SOURCE_DIR;

// Gives each test its own output path and runs the script as a separate process, keeping its
// output in m_log for failure messages.
class PackagedCopy : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time apart.
    m_dist = fs::temp_directory_path() / ("lanternby-packaged-" + std::to_string(getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dist);
  }
  void TearDown() override { fs::remove_all(m_dist); }

  // Returns the script's exit code, or -1 if it did not exit normally. extra goes to the shell as
  // written, so callers quote their own paths.
  int run(const std::string& extra = "") {
    // The log lies beside m_dist, not in it: the shell opens it before the script runs, when the
    // output folder may not exist yet.
    std::string command = "node '" + kRoot + "/tools/assets/copy-packaged' '" + m_dist.string() + "' " + extra +
                          " > '" + m_dist.string() + ".log' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream log(m_dist.string() + ".log");
    m_log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    fs::remove(m_dist.string() + ".log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file that cannot be opened reads as empty text, so the searches for expected content fail on
  // it.
  static std::string text(const fs::path& path) {
    auto bytes = readFileBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
  }

  fs::path m_dist;
  std::string m_log;
};

// One code per line; blank lines and lines starting with # are skipped.
std::vector<std::string> flagCodes() {
  std::ifstream in(kRoot + "/tools/assets/flag-codes.txt");
  std::vector<std::string> codes;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') codes.push_back(line);
  return codes;
}

// Independent of the script's own check: what a flag must never hold.
std::string unsafeIn(const std::string& svg) {
  // Static, so the patterns are compiled once for all the flags. The href rule also catches
  // xlink:href, as nothing anchors its start.
  static const std::pair<std::regex, const char*> rules[] = {
      {std::regex("<script", std::regex::icase), "script"},
      {std::regex("<foreignObject", std::regex::icase), "foreignObject"},
      {std::regex("\\son[a-z]+\\s*=", std::regex::icase), "event handler"},
      {std::regex("href\\s*=\\s*[\"'][^#]", std::regex::icase), "outside href"},
      {std::regex("url\\(\\s*[\"']?[^#\"' ]", std::regex::icase), "outside url()"},
      {std::regex("@import", std::regex::icase), "@import"},
  };
  for (auto& [pattern, what] : rules)
    if (std::regex_search(svg, pattern)) return what;
  // Namespace declarations hold addresses that are only names, so they go before the search for
  // "://".
  std::string withoutNamespaces = std::regex_replace(svg, std::regex("\\sxmlns(:[a-z]+)?=\"[^\"]*\""), "");
  if (withoutNamespaces.find("://") != std::string::npos) return "an address";
  return "";
}

}  // namespace

TEST_F(PackagedCopy, CopiesEveryFlagAndBothFontsWithTheirLicences) {
  ASSERT_EQ(run(), 0) << m_log;
  auto codes = flagCodes();
  // Guards the loop below, which would pass without checking anything if the list came back empty.
  ASSERT_EQ(codes.size(), 254u);
  size_t svgs = 0;
  // Adds 1 for each .svg, so the licence text is not counted. With the loop below, the exact total
  // shows that no unlisted flag was copied.
  for (auto& entry : fs::directory_iterator(m_dist / "flags")) svgs += entry.path().extension() == ".svg";
  EXPECT_EQ(svgs, 254u);
  for (auto& code : codes) {
    std::string svg = text(m_dist / "flags" / (code + ".svg"));
    ASSERT_NE(svg.find("<svg"), std::string::npos) << code;
    EXPECT_EQ(unsafeIn(svg), "") << code;
  }
  // The onboarding people's flags are among them.
  for (const char* code : {"cn", "ie", "br", "fr"})
    EXPECT_TRUE(fs::exists(m_dist / "flags" / (std::string(code) + ".svg"))) << code;
  EXPECT_NE(text(m_dist / "flags/LICENSE.txt").find("MIT"), std::string::npos);
  for (auto [font, licence] : {std::pair{"newsreader-latin.woff2", "LICENSE-newsreader.txt"},
                               {"instrument-sans-latin.woff2", "LICENSE-instrument-sans.txt"}}) {
    // WOFF2 files begin with these four characters.
    EXPECT_EQ(text(m_dist / "fonts" / font).substr(0, 4), "wOF2") << font;
    EXPECT_NE(text(m_dist / "fonts" / licence).find("SIL Open Font License"), std::string::npos) << licence;
  }
  EXPECT_FALSE(fs::exists(m_dist / "rooms")) << "media only with --web-media";
}

TEST_F(PackagedCopy, PlacesTheLargeMediaWhereTheBrowserBuildLoadsThem) {
  ASSERT_EQ(run("--web-media"), 0) << m_log;
  // Compares all the bytes, so a file cut short or altered on the way would fail.
  EXPECT_EQ(readFileBytes((m_dist / "rooms/reading-room/audio/dusk-harp-loop.mp3").string()),
            readFileBytes(kRoot + "/data/media/reading-room/dusk-harp-loop.mp3"));
  EXPECT_EQ(readFileBytes((m_dist / "rooms/reading-room/environment/lake/water-loop.mp4").string()),
            readFileBytes(kRoot + "/data/media/reading-room/water-loop.mp4"));
}

TEST_F(PackagedCopy, StripsWhatCanRunAndRefusesWhatItCannotMakeSafe) {
  // A full set of source flags next to m_dist, so that the test can spoil single files without
  // touching node_modules.
  fs::path flags = m_dist.string() + "-flags";
  fs::remove_all(flags);
  fs::create_directories(flags);
  for (auto& code : flagCodes())
    fs::copy_file(kRoot + "/node_modules/flag-icons/flags/4x3/" + code + ".svg", flags / (code + ".svg"));
  // Puts a script, an outside link, an event handler and an outside url() in one flag, plus a
  // local reference that must survive. The temporary stream closes at the end of the statement, so
  // the file is complete before the run.
  std::ofstream(flags / "fr.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
         "<script>alert(1)</script><a xlink:href=\"https://example.com\"><rect onclick=\"go()\" "
         "fill=\"url(https://example.com/p)\"/></a>"
         "<use href=\"#keep\"/></svg>\n";
  ASSERT_EQ(run("--flags-from '" + flags.string() + "'"), 0) << m_log;
  std::string cleaned = text(m_dist / "flags/fr.svg");
  EXPECT_EQ(unsafeIn(cleaned), "") << cleaned;
  EXPECT_NE(cleaned.find("href=\"#keep\""), std::string::npos) << "same-document references stay";

  // Here the address is plain text in a title, with no element or attribute to strip, so the
  // script must fail and name the file.
  std::ofstream(flags / "de.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>see javascript://x</title></svg>\n";
  // Clears the first run's output so the second starts without it.
  fs::remove_all(m_dist);
  EXPECT_NE(run("--flags-from '" + flags.string() + "'"), 0);
  EXPECT_NE(m_log.find("de.svg"), std::string::npos) << m_log;
  // TearDown removes only m_dist, so this folder is removed here.
  fs::remove_all(flags);
}
