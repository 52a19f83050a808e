// The room's pictures have the sizes and channels their users sample, and
// agree with one another pixel for pixel where they must.
#include "manifest_checks.h"
#include "png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace lanternby::assets;
using nlohmann::json;

namespace {

const std::string kRoom = std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room";

// Reads each picture once per run and shares it between the tests. The references stay valid while
// more pictures are added, because std::map never moves its elements; a vector or another
// container that moves them would break tests holding two pictures. A picture that failed to read
// is kept too, with its error.
const Picture& picture(const std::string& relative) {
  static std::map<std::string, Picture> cache;
  auto found = cache.find(relative);
  if (found == cache.end()) found = cache.emplace(relative, readPng(kRoom + "/" + relative)).first;
  return found->second;
}

// Parsed on first use. The value is handed out as const, so [] cannot add a key by accident, but
// it also requires that the key exists.
const json& anima() {
  static json value = parseJsonFile(kRoom + "/anima.json");
  return value;
}

// Brightness from 0 to 1 with the BT.709 weights, which add up to 1. They are applied to the
// stored bytes directly, without undoing gamma, so the thresholds in these tests are on that
// scale.
double luma(const uint8_t* p) { return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255; }

// The lake rectangle and the panes, in plate pixels, as the data files give them.
struct Lake {
  int x0, y0, x1, y1;
};
// Rounds rather than truncates, since a fraction times 2560 may land just below the whole pixel it
// stands for. x1 and y1 are one past the last pixel, so x1 - x0 is the width. The plate size is
// written out as 2560 by 1600 throughout these tests.
Lake lakeRect() {
  json env = parseJsonFile(kRoom + "/environment.json");
  auto& r = env["layers"][0]["rect"];
  return {int(std::lround(r[0].get<double>() * 2560)), int(std::lround(r[1].get<double>() * 1600)),
          int(std::lround(r[2].get<double>() * 2560)), int(std::lround(r[3].get<double>() * 1600))};
}

}  // namespace

TEST(ShippedPictures, SizesAndChannels) {
  struct Case {
    const char* path;
    int width, height;
    bool alpha;
  };
  const Case cases[] = {
      {"plate.png", 2560, 1600, false},
      {"plate-sky.png", 2560, 520, false},
      {"immersive/rig/rear-wall-foreground.png", 2560, 1600, true},
      {"environment/lake/source.png", 488, 104, false},
      {"environment/lake/mask.png", 488, 104, false},
      {"environment/lake/noise.png", 128, 128, true},
  };
  for (auto& c : cases) {
    auto& p = picture(c.path);
    ASSERT_TRUE(p.error.empty()) << c.path << ": " << p.error;
    EXPECT_EQ(p.width, c.width) << c.path;
    EXPECT_EQ(p.height, c.height) << c.path;
    EXPECT_EQ(p.hasAlpha, c.alpha) << c.path;
  }
  // The depth map may have any size; it is sampled over the plate's shape.
  auto& depth = picture("depth-dolly.png");
  ASSERT_TRUE(depth.error.empty()) << depth.error;
  // The same 16:10 shape as the plate: a map of 1280 by 800 gives 12800 on both sides.
  EXPECT_EQ(depth.width * 10, depth.height * 16);
}

TEST(ShippedPictures, SkyMatchesThePlateInsideEveryPaneAndRunsBehindTheMullions) {
  auto& plate = picture("plate.png");
  auto& sky = picture("plate-sky.png");
  auto& a = anima();
  int top = int(std::lround(a["sky"]["top"].get<double>() * 1600)),
      bottom = int(std::lround(a["sky"]["bottom"].get<double>() * 1600));
  // The sky picture starts at the plate's top row, so the same x and y address both pictures. Its
  // 520 rows correspond to a sourceH of 0.325.
  ASSERT_EQ(sky.height, int(std::lround(a["sky"]["sourceH"].get<double>() * 1600)));
  long differing = 0, compared = 0;
  for (auto& strip : a["sky"]["strips"]) {
    // Rounding inwards leaves only pixels that lie wholly inside the pane; a column shared with a
    // mullion would differ rightly.
    int x0 = int(std::ceil(strip[0].get<double>() * 2560)), x1 = int(std::floor(strip[1].get<double>() * 2560));
    // Compares red, green and blue and leaves alpha out. The inner loop counts each compared pixel
    // along with x.
    for (int y = top; y < bottom; ++y)
      for (int x = x0; x < x1; ++x, ++compared)
        differing += !std::equal(plate.at(x, y), plate.at(x, y) + 3, sky.at(x, y));
  }
  // Without this, empty or reversed strips would give no differences and pass.
  EXPECT_GT(compared, 100000);
  EXPECT_EQ(differing, 0);
  // Between two panes the plate shows a mullion, the sky source open sky.
  auto& strips = a["sky"]["strips"];
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
  // list.
  for (size_t i = 0; i + 1 < strips.size(); ++i) {
    // Halfway between the right edge of one pane and the left edge of the next.
    int mid = int(std::lround((strips[i][1].get<double>() + strips[i + 1][0].get<double>()) / 2 * 2560));
    int y = (top + bottom) / 2;
    // 0.05 is about 13 of 255 levels. The sky may be brighter or darker than the mullion; it only
    // has to differ.
    EXPECT_GT(std::fabs(luma(sky.at(mid, y)) - luma(plate.at(mid, y))), 0.05)
        << "no sky behind the mullion at x " << mid;
  }
}

TEST(ShippedPictures, LakeSourceIsTheExactPlateCrop) {
  auto& plate = picture("plate.png");
  auto& source = picture("environment/lake/source.png");
  Lake r = lakeRect();
  // Both sizes must match first, because the loop uses the source's size to index the plate, and
  // at() does no bounds check.
  ASSERT_EQ(source.width, r.x1 - r.x0);
  ASSERT_EQ(source.height, r.y1 - r.y0);
  long differing = 0;
  // Here alpha is compared as well, so all four bytes of each pixel must match.
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      differing += !std::equal(source.at(x, y), source.at(x, y) + 4, plate.at(r.x0 + x, r.y0 + y));
  EXPECT_EQ(differing, 0);
}

TEST(ShippedPictures, LakeMaskCoversOpenWaterOnly) {
  auto& mask = picture("environment/lake/mask.png");
  Lake r = lakeRect();
  long moving = 0;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const uint8_t* m = mask.at(x, y);
      EXPECT_EQ(m[2], 0) << "blue is unused";
      EXPECT_EQ(m[3], 255) << "alpha is opaque";
      // Motion never reaches further than coverage, nor the crop's edge.
      ASSERT_LE(m[1], m[0]) << x << "," << y;
      bool edge = x == 0 || y == 0 || x == mask.width - 1 || y == mask.height - 1;
      if (edge) {
        EXPECT_EQ(m[1], 0) << x << "," << y;
      }
      // Counts only pixels that move fully; those on a soft edge, between 1 and 254, are left out.
      moving += m[1] == 255;
    }
  }
  // For a mask of 488 by 104 this asks for more than 16917 pixels.
  EXPECT_GT(moving, mask.width * mask.height / 3) << "most of the crop is open water";
  // The mullion between the two middle panes crosses the lake: it never moves.
  auto& strips = anima()["sky"]["strips"];
  // Of the eight strips, 3 and 4 are the middle pair. Their facing edges are turned into plate
  // pixels and then, by subtracting the lake's left edge, into columns of the mask.
  int mullion0 = int(std::lround(strips[3][1].get<double>() * 2560)) - r.x0,
      mullion1 = int(std::lround(strips[4][0].get<double>() * 2560)) - r.x0;
  ASSERT_GT(mullion1, mullion0);
  // Two columns more on either side keep motion clear of the mullion's edges. The mullion must lie
  // at least that far inside the crop, since at() would otherwise read from a neighbouring row.
  for (int y = 0; y < mask.height; ++y)
    for (int x = mullion0 - 2; x <= mullion1 + 2; ++x)
      EXPECT_EQ(mask.at(x, y)[1], 0) << "motion on the mullion at " << x << "," << y;
}

TEST(ShippedPictures, NoiseTileIsUniformIndependentAndWraps) {
  auto& noise = picture("environment/lake/noise.png");
  // The tile is square, so one side serves for both directions.
  const int n = noise.width;
  for (int c = 0; c < 4; ++c) {
    double sum = 0, seam = 0, inner = 0;
    int low = 255;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        sum += noise.at(x, y)[c];
        low = std::min(low, int(noise.at(x, y)[c]));
      }
      // Adds up the steps across the tile's two joins, last column to first and last row to first.
      // The line below does the same for neighbours in the middle of the tile, as a measure of an
      // ordinary step.
      seam += std::abs(noise.at(n - 1, y)[c] - noise.at(0, y)[c]) + std::abs(noise.at(y, n - 1)[c] - noise.at(y, 0)[c]);
      inner += std::abs(noise.at(n / 2 - 1, y)[c] - noise.at(n / 2, y)[c]) +
               std::abs(noise.at(y, n / 2 - 1)[c] - noise.at(y, n / 2)[c]);
    }
    // The mean byte must lie between about 115 and 140, as it does when values are spread evenly
    // over the range.
    EXPECT_NEAR(sum / (n * n) / 255, 0.5, 0.05) << "channel " << c;
    // In noise that wraps, a step across the join is like any other. The factor 1.6 allows for
    // chance, and the added 1 lets the comparison hold when both sums are 0.
    EXPECT_LT(seam, inner * 1.6 + 1) << "channel " << c << " does not wrap";
    if (c == 3) {
      EXPECT_GE(low, 1) << "alpha is data: no pixel is empty";
    }
  }
  // Channels are independent: their correlation is small.
  auto correlation = [&](int a, int b) {
    // The usual correlation coefficient: the means first, then the products of the deviations from
    // them.
    double ma = 0, mb = 0, sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < n * n; ++i) ma += noise.rgba[size_t(i) * 4 + a], mb += noise.rgba[size_t(i) * 4 + b];
    ma /= n * n, mb /= n * n;
    for (int i = 0; i < n * n; ++i) {
      double da = noise.rgba[size_t(i) * 4 + a] - ma, db = noise.rgba[size_t(i) * 4 + b] - mb;
      sab += da * db, saa += da * da, sbb += db * db;
    }
    // A channel with one constant value gives 0 / 0 here. The result is not a number, no
    // comparison with it holds, and so the test fails as it should.
    return sab / std::sqrt(saa * sbb);
  };
  // Starting b after a takes each of the six pairs once.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_LT(std::fabs(correlation(a, b)), 0.2) << a << " and " << b;
}

TEST(ShippedPictures, ForegroundRestoresThePlateWhereTheScreenCanBe) {
  auto& plate = picture("plate.png");
  auto& front = picture("immersive/rig/rear-wall-foreground.png");
  json immersive = parseJsonFile(kRoom + "/immersive.json");
  auto& canvas = immersive["rig"]["screenCanvas"];
  // The canvas is given as x, y, width and height, so the far corner is found by adding, not read
  // as in the lake's rect.
  double cx0 = canvas[0].get<double>() * 2560, cy0 = canvas[1].get<double>() * 1600;
  double cx1 = cx0 + canvas[2].get<double>() * 2560, cy1 = cy0 + canvas[3].get<double>() * 1600;
  const double margin = 32;
  long covered = 0, canvasArea = 0;
  for (int y = 0; y < front.height; ++y) {
    for (int x = 0; x < front.width; ++x) {
      const uint8_t* f = front.at(x, y);
      bool inCanvas = x >= cx0 && x < cx1 && y >= cy0 && y < cy1;
      canvasArea += inCanvas;
      // Fully transparent pixels show nothing, so their colour and place are not checked.
      if (!f[3]) continue;
      ASSERT_TRUE(x >= cx0 - margin && x < cx1 + margin && y >= cy0 - margin && y < cy1 + margin)
          << "stray foreground at " << x << "," << y;
      // Only opaque pixels have to equal the plate. Those on soft edges are held to the allowed
      // area but not to a colour.
      if (f[3] == 255) {
        ASSERT_TRUE(std::equal(f, f + 3, plate.at(x, y))) << "foreground differs from the plate at " << x << "," << y;
      }
      covered += inCanvas && f[3] == 255;
    }
  }
  // The far lamp, armchairs and floor lamp stand in front of the wall there.
  EXPECT_GT(covered, canvasArea / 100);
  // Together with the line above: opaque pixels must cover between a hundredth and a half of the
  // canvas, which catches both an empty picture and one that hides the screen.
  EXPECT_LT(covered, canvasArea / 2);
}

TEST(ShippedPictures, DepthRunsFromTheValleyToTheNearestFloor) {
  auto& depth = picture("depth-dolly.png");
  // The probes below use plate pixels; these factors bring them to the depth map's own size. With
  // a map 1280 wide, x 700 is read at 350.
  double sx = depth.width / 2560.0, sy = depth.height / 1600.0;
  auto at = [&](double x, double y) {
    const uint8_t* p = depth.at(int(x * sx), int(y * sy));
    // The three channels must be equal, since only red is read as the depth. Larger values are
    // nearer.
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey";
    return p[0] / 255.0;
  };
  Lake r = lakeRect();
  EXPECT_LT(at((r.x0 + r.x1) / 2.0 - 60, (r.y0 + r.y1) / 2.0), 0.05) << "the lake is far";
  EXPECT_LT(at(700, 300), 0.05) << "the sky is far";
  EXPECT_NEAR(at(1292, 300), 0.12, 0.04) << "the window wall";
  EXPECT_GT(at(1280, 1598), 0.9) << "the nearest floor";
  // Along the floor the room comes steadily nearer.
  double last = 0;
  // Five rows, 1560 to 1592, near the left edge. Each may fall short of the one before by 0.01,
  // about two and a half grey levels.
  for (double y = 1560; y < 1600; y += 8) {
    double d = at(40, y);
    EXPECT_GE(d + 0.01, last);
    last = d;
  }
}

TEST(ShippedPictures, EveryLightSitsOnALamp) {
  auto& plate = picture("plate.png");
  auto& depth = picture("depth-dolly.png");
  for (auto& light : anima()["lights"]) {
    int x = int(light["x"].get<double>() * 2560), y = int(light["y"].get<double>() * 1600);
    double brightest = 0;
    const uint8_t* best = nullptr;
    // Searches a square of 13 by 13 pixels, because the light's position need not hit the
    // brightest pixel of the lamp. Clamping keeps the square on the plate.
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        const uint8_t* p = plate.at(std::clamp(x + dx, 0, 2559), std::clamp(y + dy, 0, 1599));
        if (luma(p) > brightest) brightest = luma(p), best = p;
      }
    EXPECT_GT(brightest, 0.8) << light["id"] << " is not on a lit lamp";
    EXPECT_GE(best[0], best[2]) << light["id"] << " light is not warm";
    // Halving turns plate pixels into those of a depth map of 1280 by 800. A depth above 25.5 of
    // 255 lies well in front of the lake and sky, which stay below 0.05.
    EXPECT_GT(depth.at(std::min(x / 2, depth.width - 1), y / 2)[0], 0.1 * 255) << light["id"] << " is not in the room";
  }
}

TEST(ShippedPictures, VillageLightsAndStarsAreThePaintedOnes) {
  auto& plate = picture("plate.png");
  // A point is where the ambient layer's square starts; the painted light
  // lies within a couple of pixels of it.
  auto check = [&](const json& list, bool warm, const char* what) {
    int misses = 0;
    for (auto& point : list) {
      double x = point[0].get<double>() * 2560, y = point[1].get<double>() * 1600;
      double peak = 0, ring = 0;
      const uint8_t* best = nullptr;
      int ringCount = 0;
      for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
          int px = std::clamp(int(x) + 1 + dx, 0, 2559), py = std::clamp(int(y) + 1 + dy, 0, 1599);
          double l = luma(plate.at(px, py));
          // The larger of the two distances makes square rings: up to 2 is the 5 by 5 middle, 7
          // and 8 are the outer border of 120 samples that gives the local background.
          int d = std::max(std::abs(dx), std::abs(dy));
          if (d <= 2 && l > peak) peak = l, best = plate.at(px, py);
          if (d >= 7) ring += l, ++ringCount;
        }
      // The brightness test has to come first: when it holds, peak is above 0 and best points at a
      // pixel, so the colour test may read it. Village lights must be redder than blue; stars at
      // least as blue as red.
      bool lit = peak > ring / ringCount + 0.12 && (warm ? best[0] > best[2] : best[2] >= best[0]);
      // Counted rather than reported one by one, so a shifted list gives one message instead of
      // hundreds.
      misses += !lit;
    }
    EXPECT_EQ(misses, 0) << misses << " " << what << " do not sit on a painted light";
  };
  check(anima()["field"]["village"], true, "village lights");
  check(anima()["field"]["stars"], false, "stars");
}

TEST(ShippedPictures, SeatsSitInFurnitureInTheRoom) {
  // Below each disc's centre there is painted furniture, not the view.
  auto& depth = picture("depth-dolly.png");
  json seats = parseJsonFile(kRoom + "/seats.json");
  for (auto& seat : seats["seats"]) {
    double x = seat["x"].get<double>() * 2560, y = seat["y"].get<double>() * 1600, r = 50 * seat["scale"].get<double>();
    int inRoom = 0, samples = 0;
    // Samples a patch from 0.4 to 1 radius below the centre and 0.4 radius to either side. The
    // bound 0.41 lets the last column survive rounding in the repeated additions; the samples are
    // counted, not assumed, for the same reason.
    for (double fy = 0.4; fy <= 1.0; fy += 0.15)
      for (double fx = -0.4; fx <= 0.41; fx += 0.2, ++samples)
        inRoom += depth.at(int((x + fx * r) / 2), int((y + fy * r) / 2))[0] > 0.1 * 255;
    // At least half the samples must be nearer than the view. Doubling inRoom avoids the loss of
    // an integer division.
    EXPECT_GE(inRoom * 2, samples) << seat["id"] << " has no furniture under its disc";
  }
}
