// The dusk beyond the glass: sky, clouds, stars and moon, the far ranges,
// the lake, the hills and their villages, and the trees close outside.
#include "painter.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace lanternby::assets {

// Registers a Gaussian blur and returns the name that callers hand to svg.open. The rectangle is
// the filter region, so it must hold the shapes plus the spread of the blur, roughly three
// deviations: about 21 px for a deviation of 7.
static std::string softBlur(Svg& svg, double deviation, double x = 0, double y = 0, double w = 2560, double h = 900) {
  return svg.filter("<feGaussianBlur stdDeviation=\"" + fmt(deviation) + "\"/>", x, y, w, h);
}

// Brushy edges: a gentle displacement by fractal noise.
static std::string brush(Svg& svg, double frequency, double scale, int seed, double x = -20, double y = 360,
                         double w = 2600, double h = 640) {
  // The vertical frequency is 2.6 times the horizontal one, so the noise changes faster down the
  // page than across it. Red shifts a pixel in x and green in y, each by at most half of scale: a
  // scale of 5 moves an edge up to 2.5 px either way.
  return svg.filter("<feTurbulence type=\"fractalNoise\" baseFrequency=\"" + fmt(frequency) + " " +
                        fmt(frequency * 2.6) + "\" numOctaves=\"2\" seed=\"" + std::to_string(seed) +
                        "\" result=\"n\"/><feDisplacementMap in=\"SourceGraphic\" in2=\"n\" scale=\"" + fmt(scale) +
                        "\" xChannelSelector=\"R\" yChannelSelector=\"G\"/>",
                    x, y, w, h);
}

static void paintSky(Svg& svg, const Scene& s, const Landscape& land) {
  std::string sky = svg.linear(0, 0, 0, 640,
                               {{0, "#121731"},
                                {0.16, "#1b2245"},
                                {0.34, "#2f3663"},
                                {0.5, "#514d7c"},
                                {0.62, "#86698a"},
                                {0.72, "#b8838a"},
                                {0.8, "#dc9f86"},
                                {0.88, "#efbf8e"},
                                {1, "#f6d6a2"}});
  // The gradient ends at y 640 but the rectangle runs to 900; past the last stop its colour
  // carries on. This fill has to come first, since the glow and the night tints are translucent
  // layers over it.
  svg.shape(Role::Sky, rect(0, 0, s.width, 900), sky, svg.depthFlat(0));

  // The last of the sun, low behind the hills a little right of the lake.
  std::string glow =
      svg.radialEllipse(1420, 470, 1150, 330, {{0, "#ffd9a0", 0.7}, {0.35, "#f3b07e", 0.35}, {1, "#c77f7e", 0}});
  svg.shape(Role::Sky, rect(0, 0, s.width, 900), glow, svg.depthFlat(0));
  // Cool night creeping in from the top corners.
  std::string nightW = svg.radialEllipse(0, 0, 1100, 420, {{0, "#0b1029", 0.55}, {1, "#0b1029", 0}});
  std::string nightE = svg.radialEllipse(2560, 0, 900, 380, {{0, "#0b1029", 0.45}, {1, "#0b1029", 0}});
  // The two tints fade to nothing 420 and 380 px down, so rectangles 600 px high hold the whole
  // fade and leave no edge.
  svg.shape(Role::Sky, rect(0, 0, s.width, 600), nightW, svg.depthFlat(0));
  svg.shape(Role::Sky, rect(0, 0, s.width, 600), nightE, svg.depthFlat(0));

  // High wisps.
  svg.open("opacity=\"0.5\"", softBlur(svg, 5, 0, 100, 2560, 200));
  // Only high clouds are painted here, behind the stars; paintLowClouds adds the others later, in
  // front of them. Each gradient spans its own cloud from cy - ry to cy + ry.
  for (auto& c : land.clouds()) {
    if (!c.high) continue;
    std::string fill =
        svg.linear(0, c.cy - c.ry, 0, c.cy + c.ry, {{0, "#4a4c78"}, {1, c.lit > 0.3 ? "#9c7d97" : "#5d5a85"}});
    svg.shape(Role::Sky, ellipse(c.cx, c.cy, c.rx, c.ry), fill, svg.depthFlat(0));
  }
  svg.close();
}

// Every entry of chosen.stars must be a valid index into land.stars(), because it is used directly
// as a subscript.
static void paintStars(Svg& svg, const Landscape& land, const ChosenPoints& chosen) {
  auto& stars = land.stars();
  svg.open("", "");
  for (int index : chosen.stars) {
    auto& star = stars[size_t(index)];
    if (star.brightness > 0.88) {
      // The halo goes down before the disc so that the star stays crisp on top. A star of radius 2
      // gets a halo of radius 9.
      std::string halo = svg.radial(star.x, star.y, star.radius * 4.5, {{0, "#e8efff", 0.55}, {1, "#e8efff", 0}});
      svg.shape(Role::Sky, circle(star.x, star.y, star.radius * 4.5), halo, svg.depthFlat(0));
    }
    svg.shape(Role::Sky, circle(star.x, star.y, star.radius), "#eef3ff", svg.depthFlat(0),
              "opacity=\"" + fmt(star.brightness) + "\"");
  }
  svg.close();

  Pt m = land.moon();
  double r = land.moonRadius();
  std::string halo = svg.radial(m.x, m.y, r * 5, {{0, "#fff1d6", 0.45}, {0.4, "#f7e2c6", 0.12}, {1, "#f7e2c6", 0}});
  // The halo stays outside the masked group below; inside it, the shadow disc would bite into the
  // glow as well.
  svg.shape(Role::Sky, circle(m.x, m.y, r * 5), halo, svg.depthFlat(0));
  // A waxing crescent: the lit disc minus an offset shadow disc.
  std::string mask =
      svg.rawDef("m",
                 "<mask id=\"{ID}\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"2560\" height=\"400\">"
                 "<rect x=\"0\" y=\"0\" width=\"2560\" height=\"400\" fill=\"#fff\"/>"
                 "<circle cx=\"" +
                     fmt(m.x - r * 0.55) + "\" cy=\"" + fmt(m.y - r * 0.22) + "\" r=\"" + fmt(r * 0.93) +
                     "\" fill=\"#000\"/></mask>");
  // White keeps and black hides. For r = 20 the black disc's right edge, on its own centre row,
  // lies 20 * (0.93 - 0.55) = 7.6 px right of the moon's centre, and the crescent begins there.
  // The mask ends at y 400, so any part of the moon below that would vanish.
  svg.open("mask=\"url(#" + mask + ")\"");
  std::string disc = svg.radial(m.x + r * 0.3, m.y, r * 1.2, {{0, "#fff8e8"}, {1, "#f1dcb6"}});
  svg.shape(Role::Sky, circle(m.x, m.y, r), disc, svg.depthFlat(0));
  svg.close();
}

static void paintLowClouds(Svg& svg, const Landscape& land) {
  // Dark upper bodies first, then the rose undersides, softly blurred.
  svg.open("opacity=\"0.82\"", softBlur(svg, 7, 0, 200, 2560, 220));
  // A body needs lit above 0.6 for the warm base, while the second loop accepts 0.5 and up. A
  // cloud with lit 0.55 therefore keeps a mauve base and still gets a rose underside.
  for (auto& c : land.clouds()) {
    if (c.high) continue;
    std::string body = svg.linear(0, c.cy - c.ry, 0, c.cy + c.ry,
                                  {{0, "#3b3d68"}, {0.55, "#64567f"}, {1, c.lit > 0.6 ? "#d89585" : "#a47788"}});
    svg.shape(Role::Sky, ellipse(c.cx, c.cy, c.rx, c.ry), body, svg.depthFlat(0));
  }
  svg.close();
  svg.open("opacity=\"0.55\"", softBlur(svg, 3, 0, 200, 2560, 220));
  // A separate loop keeps the undersides on top: in a single loop, the body of a later cloud could
  // cover the underside of an earlier one where they overlap.
  for (auto& c : land.clouds()) {
    if (c.high || c.lit < 0.5) continue;
    svg.shape(Role::Sky, ellipse(c.cx + c.rx * 0.1, c.cy + c.ry * 0.55, c.rx * 0.7, c.ry * 0.3), "#f6c09a",
              svg.depthFlat(0));
  }
  svg.close();
}

// One range of hills: darker along its crest, paling into the haze below.
static void paintRange(Svg& svg, Role role, const std::function<double(double)>& top, double x0, double x1,
                       double crest, double foot, const char* crestColour, const char* footColour, double depth,
                       int seed) {
  // The values crest and foot only place the two colours; the outline itself comes from top.
  std::string fill = svg.linear(0, crest, 0, foot, {{0, crestColour}, {1, footColour}});
  svg.open("", brush(svg, 0.03, 3.5, seed));
  // The shape runs 400 px past foot, in the foot colour, so nearer layers can overlap it without a
  // gap showing between them.
  svg.shape(role, ridge(top, x0, x1, foot + 400), fill, svg.depthFlat(depth));
  svg.close();
}

static void paintRanges(Svg& svg, const Scene& s, const Landscape& land) {
  // The far range goes first because both share depth 0, and only the painting order puts the
  // nearer one in front.
  paintRange(
      svg, Role::Sky, [&](double x) { return land.farRidge(x); }, 0, s.width, 384, 460, "#8a789e", "#c79ba0", 0, 3);
  // A second, nearer range folding down into the valley.
  paintRange(
      svg, Role::Sky, [&](double x) { return land.midRidge(x); }, 0, s.width, 426, 468, "#62597f", "#9d7f95", 0, 5);
}

static void paintLake(Svg& svg, const Landscape& land) {
  auto& outline = land.lakeOutline();
  // The string from smoothClosed has no angle brackets, so they are added here. One outline serves
  // as both clip and water shape, which makes reflection and ripples stop exactly at the shore.
  std::string clip = svg.rawDef("c", "<clipPath id=\"{ID}\"><" + smoothClosed(outline) + "/></clipPath>");
  // The water holds the sky upside down: the reflected far hills at the far
  // shore, the warm glow across the middle, deepening blue nearer.
  std::string water = svg.linear(0, 450, 0, 550,
                                 {{0, "#514a6e"},
                                  {0.1, "#655a80"},
                                  {0.26, "#957892"},
                                  {0.38, "#c99c8f"},
                                  {0.46, "#d9ae95"},
                                  {0.56, "#ae8592"},
                                  {0.76, "#655d86"},
                                  {1, "#413f66"}});
  svg.shape(Role::Lake, smoothClosed(outline), water, svg.depthFlat(0));
  svg.open("clip-path=\"url(#" + clip + ")\"");
  // Reflected ridge: a dark soft band just under the far shore.
  svg.open("opacity=\"0.55\"", softBlur(svg, 2, 1030, 440, 510, 120));
  // The band hangs from y 449 down to a curve with 35 percent of the ridge's relief: a ridge at
  // 446 puts the lower edge at 452 + 7 + 5 = 464.
  svg.shape(Role::Lake, ridge([&](double x) { return 452 + (land.midRidge(x) - 426) * 0.35 + 5; }, 1040, 1530, 449),
            "#584f74", svg.depthFlat(0));
  svg.close();
  // Long, calm ripple strokes, brightest where the glow is reflected.
  Random random(0x1a4e);
  svg.open("opacity=\"0.55\"", softBlur(svg, 0.6, 1030, 440, 510, 120));
  // The generator is local and has a fixed seed, so repeated calls in different passes lay the
  // ripples in the same places.
  for (int i = 0; i < 90; ++i) {
    double y = random.range(462, 546);
    double x = random.range(1040, 1500);
    // Strokes lengthen towards the near shore: the factor is 0.62 at y 462 and 1.46 at y 546. One
    // that starts near x 1500 can overrun the lake, and the clip trims it.
    double len = random.range(14, 80) * (0.5 + (y - 450) / 100);
    // Light strokes dominate only around the gradient's brightest stop, at y 496. Both branches
    // take one draw, so moving the limits leaves the positions of all strokes unchanged.
    bool light = (y > 476 && y < 510) ? random.chance(0.7) : random.chance(0.25);
    svg.shape(Role::Lake, rect(x, y, len, random.range(0.7, 1.4)), light ? "#f7d3a8" : "#4f4a72", svg.depthFlat(0),
              "opacity=\"" + fmt(random.range(0.3, 0.75)) + "\"");
  }
  svg.close();
  svg.close();
}

// Called once with false, before the trees, and once with true, after the crowns. Houses among
// trees get only their lit windows, without walls or roofs.
static void paintHouses(Svg& svg, const Landscape& land, const ChosenPoints& chosen, bool amongTrees) {
  static const char* bodies[] = {"#272439", "#2c2840", "#242236", "#302a43"};
  static const char* roofs[] = {"#1a192a", "#1f1b2e", "#181727", "#231e33"};
  std::set<int> lit(chosen.village.begin(), chosen.village.end());
  int index = 0;
  for (auto& house : land.houses()) {
    if (house.amongTrees != amongTrees) {
      // The index counts windows across all houses, skipped ones included, because chosen.village
      // is numbered that way. If a skipped first house has 3 windows, the next house starts at 3;
      // without this step the wrong windows would light up.
      index += int(house.windows.size());
      continue;
    }
    if (!amongTrees) {
      // The tone indexes both four-entry colour tables, so it must be 0 to 3.
      svg.shape(Role::Land, rect(house.x, house.y, house.w, house.h), bodies[house.tone], svg.depthFlat(0.01));
      // The eaves overhang the walls by 1.5 px on each side and dip 0.5 px into them, which closes
      // the seam.
      svg.shape(Role::Land,
                polygon({{house.x - 1.5, house.y + 0.5},
                         {house.x + house.w / 2, house.y - house.roof},
                         {house.x + house.w + 1.5, house.y + 0.5}}),
                roofs[house.tone], svg.depthFlat(0.01));
    }
    for (auto& w : house.windows) {
      if (lit.count(index)) {
        double size = house.windowSize;
        std::string halo = svg.radial(w.x, w.y, size * 2.4, {{0, "#ffc273", 0.4}, {1, "#ffb766", 0}});
        svg.shape(Role::Land, circle(w.x, w.y, size * 2.4), halo, svg.depthFlat(0.01));
        svg.shape(Role::Land, rect(w.x - size / 2, w.y - size / 2, size, size), "#ffdc9c", svg.depthFlat(0.01));
      }
      // Dark windows count too, or the numbering would fall out of step with the selection.
      ++index;
    }
  }
}

static void paintNearLand(Svg& svg, const Scene& s, const Landscape& land, const ChosenPoints& chosen) {
  // As y grows downward, the minimum keeps the hilltop from sinking below y 640.
  auto nearTop = [&](double x) { return std::min(land.nearRidge(x), 640.0); };
  // The near hills are two pieces, leaving x 1196 to 1376 open so that they do not close over the
  // lake.
  paintRange(svg, Role::Land, nearTop, -10, 1196, 452, 560, "#3b3658", "#4a3f5e", 0.01, 7);
  paintRange(svg, Role::Land, nearTop, 1376, s.width + 10, 446, 560, "#3b3658", "#4a3f5e", 0.01, 8);
  // Warm light caught on the crests facing the afterglow.
  svg.open("opacity=\"0.4\"", softBlur(svg, 1.2, 0, 420, s.width, 200));
  svg.shape(Role::Sky, ridgeLine(nearTop, -10, 1196), "none", svg.depthFlat(0.01),
            "stroke=\"#c98f8a\" stroke-width=\"1.6\"");
  svg.shape(Role::Sky, ridgeLine(nearTop, 1376, s.width + 10), "none", svg.depthFlat(0.01),
            "stroke=\"#c98f8a\" stroke-width=\"1.6\"");
  svg.close();
  // This range spans the full width and follows the lake, so it covers the water's lower edge and
  // forms the near shore.
  paintRange(
      svg, Role::Land, [&](double x) { return land.frontRidge(x); }, -10, s.width + 10, 546, 660, "#3a3452", "#25233a",
      0.015, 9);
  // A pale line where the near shore meets the water.
  svg.open("opacity=\"0.5\"", softBlur(svg, 0.8, 900, 520, 800, 60));
  svg.shape(Role::Sky, ridgeLine([&](double x) { return land.frontRidge(x); }, 1060, 1510), "none", svg.depthFlat(0.01),
            "stroke=\"#d9a892\" stroke-width=\"1.2\"");
  svg.close();
  paintHouses(svg, land, chosen, false);
}

static void paintTrees(Svg& svg, const Scene& s, const Landscape& land, const ChosenPoints& chosen) {
  std::string band = svg.linear(0, 610, 0, 760, {{0, "#222639"}, {1, "#151826"}});
  svg.open("", brush(svg, 0.06, 5, 13));
  // One generator serves the crowns and the side trees. A leafy crown takes 8 draws and a conifer
  // none, so adding or removing a leafy crown also reshapes the leafy crowns after it and the side
  // trees.
  Random random(0x7a11);
  for (auto& c : land.crowns()) {
    if (c.conifer) {
      // With r = 20 the conifer reaches 12.4 px to each side, its base lies 20 px below the centre
      // and its tip 38 px above.
      double half = c.r * 0.62;
      svg.shape(Role::Land,
                polygon({{c.cx - half, c.cy + c.r},
                         {c.cx - half * 0.3, c.cy - c.r * 1.1},
                         {c.cx, c.cy - c.r * 1.9},
                         {c.cx + half * 0.3, c.cy - c.r * 1.1},
                         {c.cx + half, c.cy + c.r}}),
                band, svg.depthFlat(0.03));
    } else {
      // A leafy crown: a main mass and a few lumps around its top.
      svg.shape(Role::Land, circle(c.cx, c.cy, c.r * 0.9), band, svg.depthFlat(0.03));
      for (int k = 0; k < 4; ++k) {
        // With y pointing down, this is the upper arc: the lumps sit near 198, 246, 294 and 342
        // degrees, each nudged by up to 0.2 radians.
        double a = M_PI * (1.1 + 0.8 * k / 3.0) + random.range(-0.2, 0.2);
        double rr = c.r * random.range(0.38, 0.55);
        svg.shape(Role::Land, circle(c.cx + std::cos(a) * c.r * 0.62, c.cy + std::sin(a) * c.r * 0.62, rr), band,
                  svg.depthFlat(0.03));
      }
    }
  }
  // Closes the gaps between the crowns from y 690 down, in the same gradient so that no seam
  // shows.
  svg.shape(Role::Land, rect(-20, 690, s.width + 40, 260), band, svg.depthFlat(0.03));
  svg.close();
  paintHouses(svg, land, chosen, true);

  // Tall trees outside the side glazing: dark leafy masses, their inner
  // edges catching a little of the room's lamplight.
  std::string side = svg.linear(0, 200, 0, 900, {{0, "#1f2434"}, {1, "#11141d"}});
  for (int half = 0; half < 2; ++half) {
    double x0 = half ? 2300 : -80;
    svg.open("", brush(svg, 0.05, 9, 17 + half, x0, 120, 340, 900));
    for (auto& c : land.sideCrowns()) {
      // Each side paints only its own crowns, since its brush region is just 340 px wide. A crown
      // at exactly 1280 counts as left.
      if ((c.cx > 1280) != bool(half)) continue;
      for (int k = 0; k < 7; ++k) {
        // A blob reaches at most 0.75 + 0.52 = 1.27 radii from the crown's centre.
        double a = random.range(0, 2 * M_PI), dist = random.range(0.2, 0.75);
        svg.shape(Role::Land,
                  circle(c.cx + std::cos(a) * c.r * dist, c.cy + std::sin(a) * c.r * dist * 0.8,
                         c.r * random.range(0.32, 0.52)),
                  side, svg.depthFlat(0.05));
      }
    }
    svg.close();
    svg.open("opacity=\"0.35\"", brush(svg, 0.08, 6, 23 + half, x0, 120, 340, 900));
    for (auto& c : land.sideCrowns()) {
      // The side test comes first, so crowns of the other side use up no draw. About three in ten
      // of the rest stay without a highlight.
      if ((c.cx > 1280) != bool(half) || !random.chance(0.7)) continue;
      double inward = half ? -1 : 1;
      double lx = c.cx + inward * c.r * 0.45, ly = c.cy + random.range(-0.3, 0.4) * c.r;
      // Highlights below y 560 take the warm lamplight colour, higher ones a cool blue.
      svg.shape(Role::Land, ellipse(lx, ly, c.r * 0.28, c.r * 0.18), ly > 560 ? "#5a4632" : "#3b4258",
                svg.depthFlat(0.05));
    }
    svg.close();
  }
}

// Runs from back to front, as later shapes cover earlier ones: low clouds must follow the stars
// and moon, and the hills must follow the lake.
void paintOutside(Svg& svg, const Scene& s, const Landscape& land, const ChosenPoints& chosen) {
  paintSky(svg, s, land);
  paintStars(svg, land, chosen);
  paintLowClouds(svg, land);
  paintRanges(svg, s, land);
  paintLake(svg, land);
  paintNearLand(svg, s, land, chosen);
  paintTrees(svg, s, land, chosen);
}

std::string paintPass(Pass pass, const Scene& s, const Landscape& land, const ChosenPoints& chosen) {
  Svg svg(pass, s.width, s.height);
  // Passes not named in either test paint both halves, the outside first so that the room covers
  // it. Each call starts a fresh Svg, so nothing carries over between passes.
  if (pass != Pass::Inside && pass != Pass::Foreground) paintOutside(svg, s, land, chosen);
  if (pass != Pass::Outside && pass != Pass::LakeShape) paintInside(svg, s);
  return svg.document();
}

}  // namespace lanternby::assets
