// Initials and the small face built from a name or a picture.
#include "small_face.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::testing {
namespace {

// The middle word of "river stone path" is ignored, and tabs or repeated spaces create no words.
// Markup gets no special treatment: "<b>x</b> y" splits into "<b>x</b>" and "y", so its initials
// are "<" and "Y".
TEST(TwoInitials, FromTheFirstAndLastWords) {
  FakePlatform fake;
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {
      {"wren", "W"},
      {"river stone path", "RP"},
      {"  ada \t lovelace  ", "AL"},
      {"", "·"},
      {"   ", "·"},
      {"élodie brun", "ÉB"},
      {"straße", "S"},
      {"<b>x</b> y", "<Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(twoInitials(fake.intl, c.name), c.initials) << c.name;
}

TEST(SmallFace, ShowsThePictureOrTheInitialsAsText) {
  FakePlatform fake;
  ui::Region region(fake.platform());
  ui::Element withPicture = smallFace(region, fake.intl, "face", "Wren", std::string("/avatars/w.jpg"));
  ui::Element img = withPicture.query("img");
  // Stops here when the picture is absent, since the attribute checks below need an element.
  ASSERT_TRUE(img);
  EXPECT_EQ(img.attr("alt"), "");
  EXPECT_EQ(img.attr("draggable"), "false");
  EXPECT_EQ(withPicture.attr("aria-hidden"), "true");

  // Splits into "<img", "src=x>" and "Stone", hence "<S".
  ui::Element initials = smallFace(region, fake.intl, "face", "<img src=x> Stone", std::nullopt);
  EXPECT_FALSE(initials.query("img")) << "a name is text, never markup";
  EXPECT_EQ(initials.text(), "<S");
}

}  // namespace
}  // namespace lanternby::testing
