/*
 * Runs the avatar routine on the fake platform, with chosen files and picture sizes supplied by
 * each test. The tests read the recorded canvas operations to check the crop, and count nodes and
 * object addresses to check the cleanup. Refusals are compared by their exact sentence, which
 * travels as the error's code.
 */
#include "avatar_photo.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

class AvatarPhotoTest : public ::testing::Test {
 protected:
  AvatarPhotoTest() { input = fake.dom.createElement("input"); }
  ~AvatarPhotoTest() override { fake.dom.release(input); }

  // Makes one attempt and checks its timing: no answer during the call, one after the queued tasks
  // have run. A missing answer becomes an error, so the caller can still examine a result.
  Result<std::string> make() {
    std::optional<Result<std::string>> outcome;
    avatarFromPhoto(fake.platform(), input, [&](Result<std::string> made) { outcome = std::move(made); });
    EXPECT_FALSE(outcome) << "answered during the call";
    fake.loop.runTasks();
    EXPECT_TRUE(outcome);
    return outcome.value_or(makeError("no answer"));
  }

  FakePlatform fake;
  NodeId input = 0;
};

TEST_F(AvatarPhotoTest, DrawsTheCentredSquareOfAWidePhotoOnA512CanvasAsJpeg) {
  fake.files.choose(input, {"image/jpeg", 2'000'000}, FakeFiles::Picture{4000, 3000});
  // Collects first, so that garbage from the setup doesn't distort the comparison at the end.
  fake.dom.collectGarbage();
  std::size_t nodesBefore = fake.dom.liveNodeCount();
  Result<std::string> made = make();
  ASSERT_TRUE(made.ok()) << made.error().code;
  EXPECT_EQ(made.value(), "data:image/jpeg;fake,512x512;q=0.86");
  // The canvas is already released by now, so its operations are read from the retired ones.
  const auto& ops = fake.graphics.retiredCanvasOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].x, 500);
  EXPECT_EQ(ops[0].y, 0);
  EXPECT_EQ(ops[0].width, 3000);
  EXPECT_EQ(fake.files.openObjectAddresses(), 0);
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore) << "the canvas and the image are released";
}

TEST_F(AvatarPhotoTest, DrawsTheMiddleOfATallPhoto) {
  fake.files.choose(input, {"image/png", 100}, FakeFiles::Picture{300, 500});
  ASSERT_TRUE(make().ok());
  const auto& ops = fake.graphics.retiredCanvasOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].op, "draw-part");
  EXPECT_EQ(ops[0].x, 0);
  // The spare height is 500 - 300 = 200 px, half of it above the square.
  EXPECT_EQ(ops[0].y, 100);
  EXPECT_EQ(ops[0].width, 300);
  EXPECT_EQ(ops[0].height, 300);
  // The target is the full canvas, so the 300 px square is enlarged to 512.
  EXPECT_EQ(ops[0].text, "0,0,512,512");
}

TEST_F(AvatarPhotoTest, RefusesWithTheSentenceToShow) {
  struct Case {
    const char* what;
    std::optional<ChosenFile> file;
    std::optional<FakeFiles::Picture> picture;
    bool canvas = true;
    const char* sentence;
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt, true, kChooseAPhoto},
      {"a PDF", ChosenFile{"application/pdf", 1000}, FakeFiles::Picture{10, 10}, true, kChooseAPhoto},
      {"21 MB", ChosenFile{"image/jpeg", 21 * 1024 * 1024}, FakeFiles::Picture{10, 10}, true, kPhotoTooLarge},
      {"undecodable", ChosenFile{"image/png", 1000}, std::nullopt, true, kPhotoUnreadable},
      {"no 2D surface", ChosenFile{"image/png", 1000}, FakeFiles::Picture{10, 10}, false, kPhotoEditingUnavailable},
  };
  for (const Case& c : cases) {
    if (c.file) {
      fake.files.choose(input, *c.file, c.picture);
    } else {
      // Clears the input explicitly, so the case holds wherever it stands in the table.
      fake.files.clear(input);
    }
    // Set on each round, so one case's missing canvas doesn't carry over to the next.
    fake.graphics.setCanvas2DAvailable(c.canvas);
    Result<std::string> made = make();
    ASSERT_FALSE(made.ok()) << c.what;
    EXPECT_EQ(made.error().code, c.sentence) << c.what;
    // Refused attempts must not leave an object address open either.
    EXPECT_EQ(fake.files.openObjectAddresses(), 0) << c.what;
  }
}

}  // namespace
}  // namespace lanternby
