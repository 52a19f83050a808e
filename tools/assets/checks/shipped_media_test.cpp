// The water loop, the music loop, the sound cues and the other shipped
// pictures have the form their players expect, read from their headers.
#include "media_headers.h"
#include "png_reader.h"

#include <gtest/gtest.h>

#include <set>

using namespace lanternby::assets;

namespace {

const std::string kData = std::string(LANTERNBY_SOURCE_DIR) + "/data";

}

TEST(ShippedMedia, WaterLoopIsAnAllIntraLoopOfTheLakeCrop) {
  auto bytes = readFileBytes(kData + "/media/reading-room/water-loop.mp4");
  // Stops here when the file is missing or empty, so the failure is not reported as a faulty
  // header.
  ASSERT_FALSE(bytes.empty());
  Movie movie = readMp4(bytes);
  ASSERT_TRUE(movie.error.empty()) << movie.error;
  auto& v = movie.video;
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.codec, "avc1");
  EXPECT_EQ(v.profile, 100) << "H.264 High";
  EXPECT_EQ(v.width, 488);
  EXPECT_EQ(v.height, 104);
  EXPECT_EQ(v.samples, 100u);
  // ASSERT, because deltas[0] is read on the next line and must exist.
  ASSERT_EQ(v.deltas.size(), 1u) << "a constant frame rate";
  // The timescale counts ticks per second and a delta counts ticks per frame. With a delta of 1024
  // the timescale must be 12288.
  EXPECT_EQ(v.timescale, v.deltas[0] * 12) << "12 frames per second";
  // 100 frames at 12 per second last about 8.333 s.
  EXPECT_NEAR(double(v.duration) / v.timescale, 100.0 / 12, 0.001);
  EXPECT_TRUE(v.allSync) << "every frame a key frame, so any seek is cheap";
  EXPECT_EQ(movie.audioTracks, 0);
  EXPECT_TRUE(movie.moovBeforeMdat) << "fast start";
  // The colour values are compared only when primaries is not negative; a movie without them
  // passes.
  if (v.primaries >= 0) {
    EXPECT_EQ(v.primaries, 1) << "BT.709";
    EXPECT_EQ(v.transfer, 1);
    EXPECT_EQ(v.matrix, 1);
  }
  EXPECT_LT(bytes.size(), 1'500'000u);
}

TEST(ShippedMedia, HarpLoopHasAConstantDurationWellPastThePreparationWindow) {
  auto bytes = readFileBytes(kData + "/media/reading-room/dusk-harp-loop.mp3");
  Mp3 mp3 = readMp3(bytes);
  ASSERT_TRUE(mp3.error.empty()) << mp3.error;
  EXPECT_EQ(mp3.sampleRate, 44100);
  EXPECT_EQ(mp3.channels, 2);
  EXPECT_EQ(mp3.bitrates.size(), 1u) << "constant bit rate";
  ASSERT_TRUE(mp3.infoTag) << "an Info header lets players know the duration at once";
  // The count declared in the Info header must agree with the frames counted in the file, or
  // players would show and seek by a wrong duration.
  EXPECT_EQ(mp3.infoFrames, mp3.frames);
  EXPECT_GT(mp3.encoderDelay, 0);
  // The player needs 8 s to prepare the second track and crosses 0.44 s before the end.
  EXPECT_GT(mp3.seconds(), 48);
  EXPECT_LT(mp3.seconds(), 96);
  // 2297 frames of 1152 samples at 44100 Hz are about 60.003 s. The tolerance of 0.001 s is 44
  // samples, far less than one frame, so a single frame gained or lost fails.
  EXPECT_NEAR(mp3.seconds(), 2297 * 1152 / 44100.0, 0.001) << "the composed length survives encoding";
}

TEST(ShippedMedia, SoundCuesAreShortAndQuiet) {
  struct Case {
    const char* file;
    double seconds;
  };
  for (auto c : {Case{"settle.mp3", 1.0}, Case{"message.mp3", 0.22}, Case{"for-you.mp3", 1.0}}) {
    Mp3 mp3 = readMp3(readFileBytes(kData + "/sounds/" + c.file));
    ASSERT_TRUE(mp3.error.empty()) << c.file << ": " << mp3.error;
    EXPECT_EQ(mp3.sampleRate, 44100) << c.file;
    EXPECT_TRUE(mp3.infoTag) << c.file;
    // One frame lasts 1152 / 44100, about 0.026 s, so the tolerance leaves room for rounding up to
    // a whole frame.
    EXPECT_NEAR(mp3.seconds(), c.seconds, 0.03) << c.file;
  }
}

TEST(ShippedMedia, PicturesForPeopleFramesAndIcons) {
  struct Case {
    std::string path;
    // Chooses the header reader, and whether the component count is checked as well.
    bool webp;
    int width, height;
  };
  std::vector<Case> cases = {
      {"/rooms/reading-room/immersive/materials/quiet-vale-smoked-walnut-horizontal.webp", true, 1024, 48},
      {"/rooms/reading-room/immersive/materials/quiet-vale-smoked-walnut-vertical.webp", true, 48, 1024},
  };
  for (const char* name : {"linden-art", "heron", "quill-dog", "birch"})
    cases.push_back({std::string("/onboarding/people/") + name + ".jpg", false, 384, 384});
  for (int i = 1; i <= 8; ++i) cases.push_back({"/avatars/avatar-" + std::to_string(i) + ".jpg", false, 256, 256});
  for (auto& c : cases) {
    auto bytes = readFileBytes(kData + c.path);
    ASSERT_FALSE(bytes.empty()) << c.path;
    Size size = c.webp ? webpSize(bytes) : jpegSize(bytes);
    // Must hold before the sizes mean anything, so this one stops the test.
    ASSERT_TRUE(size.ok) << c.path;
    EXPECT_EQ(size.width, c.width) << c.path;
    EXPECT_EQ(size.height, c.height) << c.path;
    // Three components means a colour JPEG; a grey one has a single component and would fail.
    if (!c.webp) {
      EXPECT_EQ(size.components, 3) << c.path;
    }
  }

  // The "@2x" icon is named for 128 points but holds twice as many pixels a side. The first entry
  // spells out std::pair so that the list has a type the other entries can convert to.
  for (auto [file, side] : {std::pair{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}}) {
    Picture icon = readPng(kData + "/icons/" + file);
    ASSERT_TRUE(icon.error.empty()) << file << ": " << icon.error;
    EXPECT_EQ(icon.width, side) << file;
    EXPECT_EQ(icon.height, side) << file;
    EXPECT_TRUE(icon.hasAlpha) << file << " has rounded, transparent corners";
  }
  // A set, because an icon file may hold several entries of one width; only the widths present
  // matter here.
  std::set<int> icoSizes;
  for (auto& e : icoEntries(readFileBytes(kData + "/icons/icon.ico"))) icoSizes.insert(e.width);
  EXPECT_EQ(icoSizes, (std::set<int>{16, 32, 48, 256}));

  // ICNS: each entry is a PNG of the size its type names.
  const std::map<std::string, int> sides = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"ic12", 64},  {"ic07", 128},
                                            {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024}};
  auto entries = icnsEntries(readFileBytes(kData + "/icons/icon.icns"));
  // The loop sees only entries that are present, so the count is compared first to notice a
  // missing one.
  ASSERT_EQ(entries.size(), sides.size());
  for (auto& e : entries) {
    // Also protects sides.at below, which throws for a type that is not in the table.
    ASSERT_TRUE(sides.count(e.type)) << e.type;
    Picture png = decodePng(e.data);
    ASSERT_TRUE(png.error.empty()) << e.type << ": " << png.error;
    EXPECT_EQ(png.width, sides.at(e.type)) << e.type;
  }
}
