#include "landscape.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lanternby::assets {

static constexpr double kInf = std::numeric_limits<double>::infinity();

static double bump(double x, double centre, double halfWidth) {
  double t = (x - centre) / halfWidth;
  if (std::fabs(t) >= 1) return 0;
  return 0.5 + 0.5 * std::cos(t * M_PI);
}

Landscape::Landscape(const Scene& scene) : m_scene(scene) {
  buildLake();
  buildTrees();
  buildClouds();
  buildHouses();
  buildStars();
}

// Far blue range: kept below the sky strips' feather so drifting clouds
// never carry a ridge with them.
double Landscape::farRidge(double x) const {
  double y = 398 + 14 * fractal1(x / 240, 11, 3) + 7 * fractal1(x / 60, 12, 2);
  y -= 16 * bump(x, 560, 260) + 12 * bump(x, 2010, 300) + 8 * bump(x, 1700, 160);
  return std::max(y, 381.0);
}

double Landscape::midRidge(double x) const {
  double base = 432 + 14 * fractal1(x / 180, 21, 3) + 5 * fractal1(x / 40, 22, 2);
  double valley = bump(x, 1286, 380);
  return base * (1 - valley) + 452 * valley;
}

double Landscape::nearRidge(double x) const {
  // Hills either side of the lake rise to a shoulder above its far shore and
  // then fall steeply into the water, so the visible shores are hill slopes.
  auto fall = [](double t) { return t * t * (3 - 2 * t); };
  if (x < 1190) {
    double y = 458 + 10 * (x / 1000) * (x / 1000) + 7 * fractal1(x / 90, 31, 3) - 12 * bump(x, 380, 210);
    y -= 26 * bump(x, 1010, 170);
    if (x > 1030) y += 120 * fall(std::min(1.0, (x - 1030) / 160));
    return y;
  }
  if (x > 1382) {
    double m = 2560 - x;
    double y = 450 + 12 * (m / 1000) * (m / 1000) + 7 * fractal1(x / 90, 32, 3) - 14 * bump(x, 2150, 240);
    y -= 22 * bump(x, 1560, 170);
    if (x < 1540) y += 120 * fall(std::min(1.0, (1540 - x) / 158));
    return y;
  }
  return kInf;
}

double Landscape::frontRidge(double x) const {
  double d = std::fabs(x - 1286) / 1286;
  return 547 + 3 * fractal1(x / 70, 41, 2) + 34 * d * d;
}

double Landscape::treeTop(double x) const {
  double top = 760;
  for (auto& c : m_crowns) {
    double dx = x - c.cx;
    if (c.conifer) {
      double half = c.r * 0.62;
      if (std::fabs(dx) < half) top = std::min(top, c.cy - c.r * 1.9 + std::fabs(dx) / half * c.r * 1.9);
    } else if (std::fabs(dx) < c.r) {
      top = std::min(top, c.cy - std::sqrt(c.r * c.r - dx * dx));
    }
  }
  return top;
}

double Landscape::sideTreeTop(double x) const {
  if (x > 200 && x < 2372) return kInf;
  double top = kInf;
  for (auto& c : m_sideCrowns) {
    double dx = x - c.cx;
    if (std::fabs(dx) < c.r) top = std::min(top, c.cy - std::sqrt(c.r * c.r - dx * dx));
  }
  return top;
}

void Landscape::buildLake() {
  // Long and calm, lying across the valley floor inside the lake rectangle;
  // the near hills close over both ends, the mullion at 1284…1300 splits it.
  // The far shore runs along the foot of the nearer range; at both ends the
  // shore curves down to meet the hills that close over the water.
  // Open water from shore to shore across the rectangle; the hills close
  // over both ends and the near land over its foot.
  m_lake = {{1040, 453}, {1160, 451}, {1286, 450}, {1410, 451}, {1528, 453}, {1528, 549}, {1286, 550}, {1040, 549}};
}

void Landscape::buildTrees() {
  Random random(m_scene.paintSeed ^ 0x7ee5);
  for (double x = -30; x < 2600;) {
    double r = random.range(22, 40);
    bool conifer = random.chance(0.2);
    double cy = 680 + random.range(-12, 16) - (conifer ? 6 : 0);
    m_crowns.push_back({x, cy, r, conifer});
    x += r * random.range(0.75, 1.25);
  }
  // Tall trees close outside the side glazing: a column of leafy masses.
  for (int side = 0; side < 2; ++side) {
    double y = side ? 196 : 212;
    while (y < 900) {
      double r = random.range(30, 56);
      double cx = side ? random.range(2400, 2540) : random.range(20, 170);
      m_sideCrowns.push_back({cx, y + r, r, false});
      y += r * random.range(0.45, 0.75);
    }
  }
}

void Landscape::buildClouds() {
  Random random(m_scene.paintSeed ^ 0xc10d);
  // Long low banks, lit rose from below by the set sun; they drift behind the panes.
  for (int i = 0; i < 26; ++i) {
    double cx = random.range(-100, 2660);
    double cy = random.range(262, 352);
    m_clouds.push_back({cx, cy, random.range(140, 380), random.range(9, 20), random.range(0.3, 1), false});
  }
  // Thin high wisps.
  for (int i = 0; i < 9; ++i) {
    double cx = random.range(0, 2560);
    double cy = random.range(150, 236);
    m_clouds.push_back({cx, cy, random.range(160, 320), random.range(4, 8), random.range(0.1, 0.5), true});
  }
}

bool Landscape::clearSky(double x, double y) const {
  for (auto& c : m_clouds) {
    double dx = (x - c.cx) / (c.rx * 1.15), dy = (y - c.cy) / (c.ry * 1.9 + 6);
    if (dx * dx + dy * dy < 1) return false;
  }
  Pt m = moon();
  if (std::hypot(x - m.x, y - m.y) < moonRadius() * 3.2) return false;
  if (y > sideTreeTop(x) - 6) return false;
  return y < farRidge(x) - 30;
}

void Landscape::buildHouses() {
  Random random(m_scene.villageSeed);
  struct Cluster {
    double x, y, sx, sy, weight;
  };
  // Lakeside villages, a hill town to the east, farms scattered between.
  const Cluster clusters[] = {
      {900, 528, 90, 12, 1.3},   {1130, 566, 80, 10, 1.2}, {1450, 566, 90, 10, 1.2},  {1660, 512, 90, 12, 1.3},
      {2120, 488, 110, 16, 1.4}, {430, 492, 100, 14, 0.9}, {1290, 598, 120, 12, 1.0}, {640, 600, 110, 14, 0.8},
      {1960, 598, 120, 14, 0.9}, {2300, 560, 70, 14, 0.6},
  };
  double totalWeight = 0;
  for (auto& c : clusters) totalWeight += c.weight;

  auto overlaps = [&](double x, double y, double w, double h) {
    for (auto& house : m_houses) {
      if (x < house.x + house.w + 2 && house.x < x + w + 2 && y - 4 < house.y + house.h &&
          house.y - house.roof < y + h + 2)
        return true;
    }
    return false;
  };

  for (int attempt = 0; attempt < 6000 && m_houses.size() < 400; ++attempt) {
    bool amongTrees = random.chance(0.12);
    double x, y;
    if (amongTrees) {
      x = random.range(240, 2330);
      y = random.range(692, 724);
    } else if (random.chance(0.78)) {
      double pick = random.range(0, totalWeight);
      const Cluster* c = &clusters[0];
      for (auto& cluster : clusters) {
        if (pick < cluster.weight) {
          c = &cluster;
          break;
        }
        pick -= cluster.weight;
      }
      // A sum of uniforms is close enough to a normal spread.
      double gx = (random.next() + random.next() + random.next() - 1.5) * 2;
      double gy = (random.next() + random.next() + random.next() - 1.5) * 2;
      x = c->x + gx * c->sx;
      y = c->y + gy * c->sy;
    } else {
      x = random.range(230, 2350);
      y = random.range(480, 660);
    }
    double scale = 0.55 + (y - 470) / 260 * 0.75;
    double w = random.range(9, 20) * scale;
    double h = random.range(6, 11) * scale;
    double roof = h * random.range(0.45, 0.8);
    double left = std::round(x - w / 2);
    double top = std::round(y - h / 2);

    // Sit on land: below the ridge the house stands on, above whatever is painted in front.
    double ground = top + h;
    bool onLand = false;
    if (amongTrees) {
      onLand = true;
    } else {
      double nearTop = std::max(nearRidge(left), nearRidge(left + w));
      double front = std::min(frontRidge(left), frontRidge(left + w));
      double trees = std::min(treeTop(left), treeTop(left + w));
      bool onNear = top - roof > nearTop + 3 && ground < front - 2 && ground < trees - 3;
      bool onFront = top - roof > std::max(frontRidge(left), frontRidge(left + w)) + 3 && ground < trees - 3;
      onLand = onNear || onFront;
    }
    if (!onLand || left < 222 || left + w > 2354) continue;
    // The lake stays open water.
    if (left + w > 1046 && left < 1526 && top - roof < 552 && ground > 446) continue;
    if (overlaps(left, top, w, h)) continue;

    House house{left, top, w, h, roof, random.integer(0, 3), {}, 0, amongTrees};
    house.windowSize = std::max(2.0, std::round(2 + scale * 1.3));
    // One lit window, or two well apart on a wide house; never a close pair.
    int count = (w > 15 && !amongTrees && random.chance(0.35)) ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      if (count == 2 && !random.chance(0.85)) continue;
      double at = count == 1 ? random.range(0.3, 0.7) : (i ? 0.8 : 0.2);
      double wx = std::floor(left + at * w) + 0.5;
      double wy = std::floor(top + h * random.range(0.35, 0.6)) + 0.5;
      house.windows.push_back({wx, wy});
    }
    m_houses.push_back(house);
  }
}

void Landscape::buildStars() {
  Random random(m_scene.starSeed);
  auto& band = m_scene.starBand;
  for (int attempt = 0; attempt < 20000 && m_stars.size() < 1400; ++attempt) {
    double x = std::floor(random.range(band.x0, band.x1)) + 0.5;
    // Denser high up where the sky is darkest.
    double t = std::pow(random.next(), 1.35);
    double y = std::floor(band.y0 + t * (band.y1 - band.y0)) + 0.5;
    if (!clearSky(x, y)) continue;
    bool tooClose = false;
    for (auto& s : m_stars) {
      if (std::fabs(s.x - x) < 9 && std::fabs(s.y - y) < 9) {
        tooClose = true;
        break;
      }
    }
    if (tooClose) continue;
    double brightness = random.chance(0.08) ? random.range(0.9, 1.0) : random.range(0.55, 0.85);
    double radius = brightness > 0.88 ? random.range(1.5, 2.1) : random.range(0.95, 1.35);
    m_stars.push_back({x, y, radius, brightness});
  }
}

}  // namespace lanternby::assets
