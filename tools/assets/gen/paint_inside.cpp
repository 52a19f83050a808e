// The reading room: the window wall and its low bookshelves, the side
// glazing, the floor and rug, the long table with its chairs and lamps, the
// armchairs by the windows, the nook, the couch, the corner desks, and the
// lamplight over all of it.
#include "painter.h"

#include "random.h"

#include <algorithm>
#include <cmath>

namespace lanternby::assets {

namespace {

// Lines along the room's length meet here; the table, rug and boards follow it.
constexpr double kCx = 1280, kCy = 48;

// Scale of things standing at table row R (fits the seat scales).
double scaleAtRow(double row) { return 0.92 + 0.000654 * (row - 782); }
// Table half-width at row R.
double tableHalf(double row) { return 203 + 0.2767 * (row - 782); }
// Rows of the table top's far and near edges, where tableHalf gives about 197 and 355 pixels. The
// lamps and some of the things on the table are placed by row numbers of their own, so moving
// these edges means checking those too.
constexpr double kTableFar = 760, kTableNear = 1330;

// Nearness of a point on the floor (0 far … 1 near), for the depth pass.
double floorDepth(double y) { return 0.14 + 0.86 * std::clamp((y - 880) / 720, 0.0, 1.0); }

// Moves a point toward the convergence so it rises by `rise` pixels: the
// same spot seen further into the room.
Pt away(Pt p, double rise) {
  // Using the same f for both offsets keeps the point on its line to the convergence. For (1000,
  // 1048) and a rise of 100, f is 0.1 and the result (1028, 948). p.y must differ from kCy, or f
  // divides by zero.
  double f = rise / (p.y - kCy);
  return {p.x + (kCx - p.x) * f, p.y + (kCy - p.y) * f};
}

// Paints the room into one Svg. Nothing is sorted, so the order of calls in paint() is what puts
// the chairs behind the table. Solid parts get a colour and a depth paint, while Role::Light
// shapes get an empty depth and only tint. The methods share one random stream, so an extra draw
// anywhere shifts the books, grain, cushions and brush seeds that follow it. The Svg and the scene
// are held by reference and must outlive the room.
class Room {
 public:
  Room(Svg& svg, const Scene& scene) : m_svg(svg), m_scene(scene), m_random(scene.paintSeed) {}

  void paint();

 private:
  std::string brushAround(double x, double y, double w, double h, double scale = 2.4);
  void member(double x0, double x1, double y0, double y1, bool litFromRight);
  void windowWall();
  void sideWalls();
  void shelfOfBooks(double x0, double x1, double top, double bottom, double depth, Role, double scale = 1);
  void floor();
  void rug();
  void floorLamp(const Light&, double floorY);
  void plant(double x, double floorY, double s);
  void armchair(double hx, double hy, double s, const char* cloth, const char* shade, double turn = 0);
  void table();
  void tableLamp(const Light&, double row);
  void tableChair(const Seat&, int facing);
  void tableThings();
  void cabinet(double x0, double x1, double top, double floorY, bool leftSide);
  void lantern(const Light&, double scale);
  void couch(const Seat&);
  void desk(const Seat&, double x0, double x1, bool left);
  void deskChair(const Seat&);
  void lamplight();
  void deskLamp(const Light&, double baseY);
  void candle(const Light&, double baseY);
  void shadow(double cx, double cy, double rx, double ry, double opacity = 0.45);

  Svg& m_svg;
  const Scene& m_scene;
  Random m_random;
};

// Makes a filter that wobbles edges by noise, for use as the second argument of open(). The
// displacement runs to half of scale either way, 1.2 pixels at the default 2.4, and the region is
// widened by 20 on each side to leave room for it. The noise seed costs one draw from m_random per
// call.
std::string Room::brushAround(double x, double y, double w, double h, double scale) {
  return m_svg.filter("<feTurbulence type=\"fractalNoise\" baseFrequency=\"0.045 0.09\" numOctaves=\"2\" seed=\"" +
                          std::to_string(m_random.integer(1, 999)) +
                          "\" result=\"n\"/><feDisplacementMap in=\"SourceGraphic\" in2=\"n\" scale=\"" + fmt(scale) +
                          "\" xChannelSelector=\"R\" yChannelSelector=\"G\"/>",
                      x - 20, y - 20, w + 40, h + 40);
}

// A vertical timber of the window wall, lamplit on one side.
void Room::member(double x0, double x1, double y0, double y1, bool litFromRight) {
  double w = x1 - x0;
  // The two gradients mirror each other, so the bright stop falls at x1 when lit from the right
  // and at x0 otherwise.
  std::string across = m_svg.linear(
      x0, 0, x1, 0,
      litFromRight ? std::vector<Stop>{{0, "#140c08"}, {0.45, "#24170f"}, {0.85, "#4d301c"}, {1, "#6e4526"}}
                   : std::vector<Stop>{{0, "#6e4526"}, {0.15, "#4d301c"}, {0.55, "#24170f"}, {1, "#140c08"}});
  m_svg.shape(Role::Wall, rect(x0, y0, w, y1 - y0), across, m_svg.depthFlat(0.12));
  // Darker high up, away from the lamps.
  std::string fade = m_svg.linear(0, y0, 0, y1, {{0, "#0b0705", 0.75}, {0.55, "#0b0705", 0.2}, {1, "#0b0705", 0}});
  m_svg.shape(Role::Light, rect(x0, y0, w, y1 - y0), fade, "");
}

// Builds the wall in layers: the header and cross bars first, the uprights over them, then the
// sill and the shelves below. No shape is painted for the glass, which is what the bars and
// uprights leave open.
void Room::windowWall() {
  auto& s = m_scene;
  const int top = 0, sill = s.sillTop;
  // Header beam along the very top.
  m_svg.shape(Role::Wall, rect(0, 0, s.width, 9), m_svg.linear(0, 0, 0, 9, {{0, "#0a0604"}, {1, "#1d130c"}}),
              m_svg.depthFlat(0.12));
  // Transom and the bar across the upper lights.
  auto bar = [&](double y0, double y1) {
    std::string fill = m_svg.linear(0, y0, 0, y1, {{0, "#3a2415"}, {0.35, "#21150d"}, {1, "#100a06"}});
    m_svg.shape(Role::Wall, rect(s.windowLeft, y0, s.windowRight - s.windowLeft, y1 - y0), fill, m_svg.depthFlat(0.12));
  };
  bar(s.transomTop, s.paneTop);
  bar(96, 103);
  // Posts and mullions: the glass is exactly the panes.
  member(s.windowLeft, s.panes.front().first, top, sill, true);
  // A mullion fills the gap between one pane's right edge and the next pane's left. With a single
  // pane the loop does nothing, but the list must not be empty, as front() and back() are used.
  for (size_t i = 0; i + 1 < s.panes.size(); ++i) {
    double x0 = s.panes[i].second, x1 = s.panes[i + 1].first;
    // The lit side faces the middle of the room: a mullion from 1284 to 1300 has its centre at
    // 1292, right of 1280, and so is lit on its left.
    member(x0, x1, top, sill, (x0 + x1) / 2 < 1280);
  }
  member(s.panes.back().second, s.windowRight, top, sill, false);

  // The sill, catching lamplight on its top.
  std::string sillTop = m_svg.linear(0, sill, 0, sill + 10, {{0, "#8a5a34"}, {1, "#4f3220"}});
  m_svg.shape(Role::Wall, rect(s.windowLeft - 6, sill, s.windowRight - s.windowLeft + 12, 10), sillTop,
              m_svg.depthFlat(0.12));
  m_svg.shape(Role::Wall, rect(s.windowLeft - 6, sill + 10, s.windowRight - s.windowLeft + 12, 8), "#24170e",
              m_svg.depthFlat(0.12));

  // Low shelves under the windows, full of books.
  double shelfTop = sill + 18, base = s.wallBase;
  std::string carcass = m_svg.linear(0, shelfTop, 0, base, {{0, "#2a1a10"}, {1, "#1a100a"}});
  m_svg.shape(Role::Wall, rect(s.windowLeft - 6, shelfTop, s.windowRight - s.windowLeft + 12, base - shelfTop), carcass,
              m_svg.depthFlat(0.12));
  double mid = (shelfTop + base) / 2;
  // Bays repeat every 182 pixels: an upright of 6, books up to 176, and 6 spare before the next
  // upright. The last bay is cut off 6 inside the window's right edge, and stopping 20 short
  // avoids a sliver of a bay there.
  for (double x = s.windowLeft; x < s.windowRight - 20; x += 182) {
    double x1 = std::min(x + 176.0, double(s.windowRight) - 6);
    shelfOfBooks(x + 6, x1, shelfTop + 6, mid - 3, 0.12, Role::Wall, 0.9);
    shelfOfBooks(x + 6, x1, mid + 4, base - 10, 0.12, Role::Wall, 0.9);
    m_svg.shape(Role::Wall, rect(x, shelfTop, 6, base - shelfTop), "#3b2515", m_svg.depthFlat(0.12));
  }
  m_svg.shape(Role::Wall, rect(s.windowLeft - 6, mid - 3, s.windowRight - s.windowLeft + 12, 6), "#4a2f1c",
              m_svg.depthFlat(0.12));
  m_svg.shape(Role::Wall, rect(s.windowLeft - 6, base - 10, s.windowRight - s.windowLeft + 12, 10), "#120b07",
              m_svg.depthFlat(0.12));
}

// Fills a strip with books from left to right, standing them on bottom. It goes on until the next
// random width no longer fits, so changing x1 or scale also changes how many random numbers are
// used, and with that whatever is painted later.
void Room::shelfOfBooks(double x0, double x1, double top, double bottom, double depth, Role role, double scale) {
  static const char* spines[] = {"#5e2a22", "#2f4a48", "#6f5a2c", "#3c3a5a", "#7a4a2a", "#45532f",
                                 "#8a7a5a", "#4d2a3a", "#28384e", "#6a3a22", "#99835e", "#3a2a22"};
  double h = bottom - top;
  for (double x = x0; x < x1 - 4;) {
    double w = m_random.range(5, 12) * scale;
    if (x + w > x1) break;
    if (m_random.chance(0.06)) {
      x += m_random.range(6, 18) * scale;
      continue;
    }
    double bh = h * m_random.range(0.72, 0.98);
    // The bounds follow the twelve entries of spines and must change with them.
    const char* colour = spines[m_random.integer(0, 11)];
    m_svg.shape(role, rect(x, bottom - bh, w - 1, bh), colour, m_svg.depthFlat(depth));
    if (m_random.chance(0.5))
      m_svg.shape(role, rect(x, bottom - bh * 0.8, w - 1, 1.6 * scale), "#c9a46a", m_svg.depthFlat(depth),
                  "opacity=\"0.45\"");
    x += w;
  }
  // The books sit in shadow at the back of the shelf.
  std::string shade =
      m_svg.linear(0, top, 0, bottom, {{0, "#000000", 0.45}, {0.5, "#000000", 0.1}, {1, "#000000", 0.25}});
  m_svg.shape(Role::Light, rect(x0, top, x1 - x0, h), shade, "");
}

// Paints the left wall, then the right, mirrored by dir. Lines along the room pass through (kCx,
// kCy), so line() extends a height y0 from the post outward. With a post at 200, a height of 748
// there reaches 748 + 200 × 700 / 1080, about 878, at x = 0; a y0 smaller than 48 would rise
// outward instead.
void Room::sideWalls() {
  auto& s = m_scene;
  for (int side = 0; side < 2; ++side) {
    double post = side ? s.windowRight : s.windowLeft;
    double edge = side ? s.width : 0;
    double dir = side ? 1 : -1;
    // y of a line on the side wall that meets the rear wall at y0.
    auto line = [&](double y0, double x) { return y0 + (x - post) * (y0 - kCy) / (post - kCx); };
    // Side frame members, wider as they come nearer.
    double xs[] = {post + dir * 48, post + dir * 112, post + dir * 178};
    double widths[] = {10, 13, 17};
    for (int i = 0; i < 3; ++i) {
      double x = xs[i], w = widths[i];
      // The width is added on the outer side of x, so the inner edge sits at the listed offset on
      // both walls.
      double xa = side ? x : x - w;
      double y1 = line(s.sillTop, x);
      member(xa, xa + w, 0, y1, !side);
    }
    // Continues a bar of the rear wall round the corner. The inner ends meet that bar, since
    // line(y, post) is y itself, and the outer ends are where its edges leave the picture.
    auto band = [&](double y0, double y1) {
      double a0 = line(y0, post), a1 = line(y1, post), b0 = line(y0, edge), b1 = line(y1, edge);
      std::string fill = m_svg.linear(0, a0, 0, b1, {{0, "#2c1c11"}, {1, "#120b07"}});
      m_svg.shape(Role::Wall, polygon({{post, a0}, {edge, b0}, {edge, b1}, {post, a1}}), fill, m_svg.depthFlat(0.2));
    };
    band(s.transomTop, s.paneTop);
    band(96, 103);
    // Below the side glazing: panelled wall down to the floor.
    double sA = line(s.sillTop, post), sB = line(s.sillTop, edge);
    double fA = line(s.wallBase, post), fB = line(s.wallBase, edge);
    std::string wall = m_svg.linear(post, 0, edge, 0, {{0, "#24160e"}, {1, "#3a2416"}});
    // Depth changes across the wall, not down it, because the wall runs toward the viewer: 0.13 at
    // the post, close to the rear wall's 0.12, up to 0.4 at the picture's edge.
    std::string depth = m_svg.linear(post, 0, edge, 0, {{0, hexGrey(0.13)}, {1, hexGrey(0.4)}});
    m_svg.shape(Role::Wall, polygon({{post, sA}, {edge, sB}, {edge, fB}, {post, fA}}), wall, depth);
    m_svg.shape(Role::Wall, polygon({{post, sA}, {edge, sB}, {edge, sB + 12}, {post, sA + 8}}), "#7a4d2c", depth);
  }
}

// Paints the floor polygon, then the boards clipped to it. sideFloor is the same projection as
// line() in sideWalls with wallBase as the height, so the floor's side edges lie exactly on the
// foot of the panelling; change one alone and a gap or overlap opens.
void Room::floor() {
  auto& s = m_scene;
  auto sideFloor = [&](double post, double edge) {
    return s.wallBase + (edge - post) * (s.wallBase - kCy) / (post - kCx);
  };
  double yl = sideFloor(s.windowLeft, 0), yr = sideFloor(s.windowRight, s.width);
  std::vector<Pt> outline = {{double(s.windowLeft), double(s.wallBase)},
                             {double(s.windowRight), double(s.wallBase)},
                             {double(s.width), yr},
                             {double(s.width), double(s.height)},
                             {0, double(s.height)},
                             {0, yl}};
  std::string wood = m_svg.linear(0, s.wallBase, 0, s.height, {{0, "#24160e"}, {0.5, "#3a2416"}, {1, "#4a2e1b"}});
  // The ramp starts at the floor's own depth at the wall and ends at 1. floorDepth reaches 1 at
  // row 1600, so the floor and the furniture agree at the bottom when the picture is that high.
  m_svg.shape(Role::Wall, polygon(outline), wood, m_svg.depthRamp(s.wallBase, floorDepth(s.wallBase), s.height, 1));
  // Boards running the length of the room.
  std::string clip = m_svg.rawDef("c", "<clipPath id=\"{ID}\"><" + polygon(outline) + "/></clipPath>");
  m_svg.open("clip-path=\"url(#" + clip + ")\"");
  // Boards are 30 wide where the floor meets the wall. The range runs well past both sides of the
  // picture, and the clip trims what falls outside.
  for (double x = -1400; x < 4000; x += 30) {
    Pt a{x, double(s.wallBase)};
    // Extend the line from the convergence through a, down past the bottom.
    double t = (s.height + 20 - kCy) / (a.y - kCy);
    // Scaling the offset from kCx by t follows the ray to 20 pixels below the picture, and a0 does
    // the same upward to 60 above the wall's foot, so neither end of a board line shows.
    Pt b{kCx + (a.x - kCx) * t, double(s.height) + 20};
    double ta = (s.wallBase - 60 - kCy) / (a.y - kCy);
    Pt a0{kCx + (a.x - kCx) * ta, double(s.wallBase) - 60};
    m_svg.shape(Role::Light, polygon({a0, {a0.x + 0.8, a0.y}, {b.x + 2.6, b.y}, b}), "#140c07", "", "opacity=\"0.7\"");
    // A few joints across each board.
    for (int j = 0; j < 3; ++j) {
      double y = m_random.range(s.wallBase + 10, s.height);
      // f is the board's width at row y relative to its width at the wall, so xl and xr are this
      // board's two edges there and the joint spans it exactly.
      double f = (y - kCy) / (a.y - kCy);
      double xl = kCx + (a.x - kCx) * f, xr = kCx + (a.x + 30 - kCx) * f;
      m_svg.shape(Role::Light, rect(xl, y, xr - xl, 1.5 + (y - 880) / 500), "#140c07", "", "opacity=\"0.55\"");
    }
    // Slight variation of tone between boards.
    double f1 = (s.height + 20 - kCy) / (a.y - kCy);
    // b2 and a2 lie on the next board's ray, so the tint fills just the strip between two lines.
    Pt b2{kCx + (a.x + 30 - kCx) * f1, double(s.height) + 20};
    double f0 = (s.wallBase - 60 - kCy) / (a.y - kCy);
    Pt a2{kCx + (a.x + 30 - kCx) * f0, double(s.wallBase) - 60};
    if (m_random.chance(0.5))
      m_svg.shape(Role::Light, polygon({a0, a2, b2, b}), m_random.chance(0.5) ? "#5a3822" : "#1a0f08", "",
                  "opacity=\"" + fmt(m_random.range(0.08, 0.2)) + "\"");
  }
  // The skirting starts 4 pixels above the floor outline, so the clip has to end before it.
  m_svg.close();
  // Skirting where the floor meets the rear wall.
  m_svg.shape(Role::Wall, rect(s.windowLeft, s.wallBase - 4, s.windowRight - s.windowLeft, 6), "#0e0805",
              m_svg.depthFlat(0.13));
}

// Stacks ever smaller trapezoids, so that what stays uncovered of one reads as a border stripe.
// They share one depth ramp, as they lie on the same floor.
void Room::rug() {
  // The rug follows the table's outline: grow widens it in proportion, and a negative inset draws
  // it in by an amount scaled with the row. At row 900 the outer edge is 235.7 × 1.55, about 365
  // pixels from the middle, and an inset of -22 brings that to about 343.
  auto trapezoid = [&](double grow, double inset, double r0, double r1) {
    auto hw = [&](double r) { return tableHalf(r) * grow + inset * scaleAtRow(r); };
    return polygon({{kCx - hw(r0), r0}, {kCx + hw(r0), r0}, {kCx + hw(r1), r1}, {kCx - hw(r1), r1}});
  };
  double r0 = 900, r1 = 1660;
  std::string d = m_svg.depthRamp(r0, floorDepth(r0), 1600, 1);
  m_svg.open("", brushAround(300, 880, 1960, 760, 3));
  m_svg.shape(Role::Wall, trapezoid(1.55, 0, r0, r1), "#23302f", d);
  m_svg.shape(Role::Wall, trapezoid(1.55, -22, r0 + 10, r1), "#a7773f", d);
  m_svg.shape(Role::Wall, trapezoid(1.55, -26, r0 + 13, r1), "#2a3b3a", d);
  m_svg.shape(Role::Wall, trapezoid(1.55, -58, r0 + 28, r1), "#a7773f", d);
  std::string field = m_svg.linear(0, r0, 0, 1600, {{0, "#3f1a19"}, {1, "#6a2a24"}});
  m_svg.shape(Role::Wall, trapezoid(1.55, -62, r0 + 30, r1), field, d);
  // Diamonds down the middle of the field.
  for (double r = 1000; r < 1640; r += 120 * scaleAtRow(r)) {
    // hw repeats the field's half-width, -62 inset included, so the outer diamonds stay inside it.
    // At row 1000 it is about 342, which puts them 212 pixels either side of the middle; the next
    // row follows 120 × 1.06, about 128 pixels, further down.
    double s = scaleAtRow(r), hw = tableHalf(r) * 1.55 - 62 * s;
    double h = 36 * s;
    for (double off : {-0.62, 0.0, 0.62}) {
      double cx = kCx + off * hw;
      m_svg.shape(Role::Wall, polygon({{cx, r - h}, {cx + 30 * s, r}, {cx, r + h}, {cx - 30 * s, r}}), "#b3833f", d,
                  "opacity=\"0.55\"");
      m_svg.shape(Role::Wall, polygon({{cx, r - h * 0.6}, {cx + 18 * s, r}, {cx, r + h * 0.6}, {cx - 18 * s, r}}),
                  "#2c4442", d, "opacity=\"0.8\"");
    }
  }
  m_svg.close();
}

// The shade is hung round the light's position and the pole runs from there to floorY, so moving
// the light in the scene stretches or shortens the pole.
void Room::floorLamp(const Light& light, double floorY) {
  double cx = px(m_scene, light.x), cy = py(m_scene, light.y);
  // u is pixels per centimetre: 2.2 at scale 1, here 2.09. Other furniture methods use the same
  // unit.
  double u = 2.2 * 0.95;
  // Slightly nearer than the floor it stands on, so the lamp stands out from it in the depth pass.
  double d = floorDepth(floorY) + 0.02;
  m_svg.open("", brushAround(cx - 60, cy - 60, 120, floorY - cy + 80, 1.8));
  // Pole and a weighted base.
  m_svg.shape(Role::Furniture, ellipse(cx, floorY, 20 * u, 5 * u), "#1b120c", m_svg.depthFlat(d));
  // The pole is painted right up to the light; the shade painted over it hides the upper 14 units.
  m_svg.shape(Role::Furniture, rect(cx - 1.6 * u, cy, 3.2 * u, floorY - cy),
              m_svg.linear(cx - 2 * u, 0, cx + 2 * u, 0, {{0, "#2a1d12"}, {0.6, "#a27a46"}, {1, "#3a2a18"}}),
              m_svg.depthFlat(d));
  // A drum shade glowing from within.
  double top = cy - 16 * u, bottom = cy + 14 * u, wt = 17 * u, wb = 22 * u;
  std::string glow = m_svg.linear(
      cx - wb, 0, cx + wb, 0, {{0, "#c77a3c"}, {0.3, "#f2be7c"}, {0.55, "#ffe3ae"}, {0.8, "#f2be7c"}, {1, "#b86a32"}});
  m_svg.shape(Role::Furniture, polygon({{cx - wt, top}, {cx + wt, top}, {cx + wb, bottom}, {cx - wb, bottom}}), glow,
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, ellipse(cx, bottom, wb, 3.2 * u), "#fff1cc", m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, ellipse(cx, top, wt, 2.2 * u), "#7a4a26", m_svg.depthFlat(d));
  m_svg.close();
}

void Room::plant(double x, double floorY, double s) {
  double u = 2.2 * s, d = floorDepth(floorY) + 0.02;
  m_svg.open("", brushAround(x - 140 * s, floorY - 330 * s, 280 * s, 340 * s, 2.5));
  // Leaves fanning up out of a clay pot.
  static const char* greens[] = {"#1f3323", "#2a4229", "#365233", "#243a26"};
  for (int i = 0; i < 16; ++i) {
    // Angles are measured with y pointing down, so -π/2 is straight up; 1.15 radians spreads the
    // leaves about 66 degrees to either side.
    double a = -M_PI / 2 + m_random.range(-1.15, 1.15);
    double len = m_random.range(70, 125) * u;
    Pt base{x + m_random.range(-6, 6) * u, floorY - 40 * u};
    Pt tip{base.x + std::cos(a) * len * 0.8, base.y + std::sin(a) * len};
    Pt mid{(base.x + tip.x) / 2, (base.y + tip.y) / 2};
    double nx = -(tip.y - base.y) / len, ny = (tip.x - base.x) / len;
    double wl = m_random.range(9, 15) * u;
    // Two quadratic curves, out and back. Such a curve reaches only half way to its control point,
    // so the leaf is at most wl across, not twice that.
    m_svg.shape(Role::Furniture,
                pathOf("M" + fmt(base.x) + " " + fmt(base.y) + "Q" + fmt(mid.x + nx * wl) + " " + fmt(mid.y + ny * wl) +
                       " " + fmt(tip.x) + " " + fmt(tip.y) + "Q" + fmt(mid.x - nx * wl) + " " + fmt(mid.y - ny * wl) +
                       " " + fmt(base.x) + " " + fmt(base.y) + "Z"),
                greens[m_random.integer(0, 3)], m_svg.depthFlat(d));
  }
  // The pot goes on after the leaves: they start 40 units up, below its rim at 42, and would
  // otherwise show in front.
  std::string pot = m_svg.linear(x - 22 * u, 0, x + 22 * u, 0, {{0, "#4a2414"}, {0.6, "#9a5a34"}, {1, "#5a2c18"}});
  m_svg.shape(
      Role::Furniture,
      polygon(
          {{x - 22 * u, floorY - 42 * u}, {x + 22 * u, floorY - 42 * u}, {x + 16 * u, floorY}, {x - 16 * u, floorY}}),
      pot, m_svg.depthFlat(d));
  m_svg.close();
}

// An upholstered armchair facing the room; `turn` skews it toward the table.
void Room::armchair(double hx, double hy, double s, const char* cloth, const char* shade, double turn) {
  double u = 2.2 * s;
  // The scene's point is 112 cm above the floor, so the chair's floor line is found by going down
  // from there. paint() places the shadows with the same 112.
  double yF = hy + 112 * u;
  double d = floorDepth(yF) + 0.03;
  // Maps centimetres in the chair to pixels: across, up from the floor, and toward the viewer,
  // where 0.47 is the foreshortening. With u = 2.09 and no turn, P(-34, 44, 50) lies 71 pixels
  // left of hx and 92 - 49 = 43 above yF. A turn shifts high and near points sideways.
  auto P = [&](double xcm, double hcm, double nearCm = 0) {
    return Pt{hx + xcm * u + turn * hcm * u * 0.12 + nearCm * 0.25 * u * turn, yF - hcm * u + nearCm * 0.47 * u};
  };
  m_svg.open("", brushAround(hx - 70 * u, yF - 140 * u, 140 * u, 170 * u, 2.2));
  std::string clothFill = m_svg.linear(hx - 48 * u, 0, hx + 48 * u, 0, {{0, shade}, {0.45, cloth}, {1, shade}});
  // Wing back with rounded ears.
  m_svg.shape(Role::Furniture,
              smoothClosed({P(-40, 40), P(-44, 78), P(-40, 112), P(-30, 124), P(-12, 121), P(0, 123), P(12, 121),
                            P(30, 124), P(40, 112), P(44, 78), P(40, 40)}),
              clothFill, m_svg.depthFlat(d));
  // Inner back, a little darker, with a cushion.
  m_svg.shape(Role::Furniture, smoothClosed({P(-28, 46), P(-30, 100), P(0, 108), P(30, 100), P(28, 46)}), shade,
              m_svg.depthFlat(d), "opacity=\"0.55\"");
  // Seat cushion coming toward us.
  std::string seat = m_svg.linear(0, P(0, 48).y, 0, P(0, 44, 50).y, {{0, shade}, {1, cloth}});
  m_svg.shape(Role::Furniture, polygon({P(-32, 48), P(32, 48), P(34, 44, 50), P(-34, 44, 50)}), seat,
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, polygon({P(-34, 44, 50), P(34, 44, 50), P(34, 20, 52), P(-34, 20, 52)}), cloth,
              m_svg.depthFlat(d));
  // Rolled arms.
  for (int side : {-1, 1}) {
    // Centred 41 out and 8 to each side at the near end, the arms reach in to 33 and cover the
    // cushion's edge at 34.
    double x = side * 41;
    m_svg.shape(
        Role::Furniture,
        polygon({P(x - 7, 68), P(x + 7, 68), P(x + 8, 64, 52), P(x + 8, 8, 54), P(x - 8, 8, 54), P(x - 8, 64, 52)}),
        clothFill, m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, ellipse(P(x, 64, 52).x, P(x, 64, 52).y, 8.5 * u, 5 * u), cloth, m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, ellipse(P(x, 64, 52).x, P(x, 64, 52).y, 4 * u, 2.4 * u), shade, m_svg.depthFlat(d),
                "opacity=\"0.7\"");
  }
  // Skirt and short turned legs.
  m_svg.shape(Role::Furniture, polygon({P(-49, 14, 54), P(49, 14, 54), P(49, 6, 55), P(-49, 6, 55)}), shade,
              m_svg.depthFlat(d));
  for (int side : {-1, 1}) {
    Pt leg = P(side * 44, 6, 55);
    m_svg.shape(Role::Furniture, rect(leg.x - 2.5 * u, leg.y, 5 * u, 6 * u), "#1a100a", m_svg.depthFlat(d));
  }
  m_svg.close();
}

// Builds the table from its two edge rows. The end face hangs below kTableNear and the feet stand
// 75 cm below it: the scale there is 1.278, which makes u 2.81, the face 34 pixels high and the
// feet's row 1541.
void Room::table() {
  double hwF = tableHalf(kTableFar), hwN = tableHalf(kTableNear);
  double sN = scaleAtRow(kTableNear), uN = 2.2 * sN;
  double faceH = 12 * uN, legBottom = kTableNear + 75 * uN;
  // The top takes its depth from the floor straight below it, not from its own rows, which lie
  // higher in the picture than the floor at the same distance. The far edge uses row 909 and gets
  // about 0.195, the near edge about 0.949.
  double dTopFar = floorDepth(kTableFar + 75 * 2.2 * scaleAtRow(kTableFar)) + 0.02;
  double dTopNear = floorDepth(legBottom) + 0.02;
  m_svg.open("", brushAround(kCx - hwN - 20, kTableFar - 20, 2 * hwN + 40, legBottom - kTableFar + 40, 2));
  // Legs at the near end.
  for (int side : {-1, 1}) {
    double x = kCx + side * (hwN - 26 * uN);
    std::string leg = m_svg.linear(x - 8 * uN, 0, x + 8 * uN, 0, {{0, "#1a0f08"}, {0.5, "#4a2c19"}, {1, "#1a0f08"}});
    m_svg.shape(Role::Furniture,
                polygon({{x - 7 * uN, kTableNear + faceH},
                         {x + 7 * uN, kTableNear + faceH},
                         {x + 5 * uN, legBottom},
                         {x - 5 * uN, legBottom}}),
                leg, m_svg.depthFlat(dTopNear));
  }
  // The top: oiled walnut, long grain along the table.
  std::string top = m_svg.linear(0, kTableFar, 0, kTableNear, {{0, "#3b2415"}, {0.5, "#5a361f"}, {1, "#6b4125"}});
  auto topShape =
      polygon({{kCx - hwF, kTableFar}, {kCx + hwF, kTableFar}, {kCx + hwN, kTableNear}, {kCx - hwN, kTableNear}});
  m_svg.shape(Role::Furniture, topShape, top, m_svg.depthRamp(kTableFar, dTopFar, kTableNear, dTopNear));
  for (int i = 0; i < 26; ++i) {
    // One fraction is used at both ends, so a grain line follows the perspective of the sides;
    // 0.95 keeps it off the edges.
    double f = m_random.range(-0.95, 0.95);
    Pt a{kCx + f * hwF, kTableFar + 2}, b{kCx + f * hwN, kTableNear - 2};
    m_svg.shape(Role::Light, polygon({a, {a.x + 1, a.y}, {b.x + 2, b.y}, b}),
                m_random.chance(0.5) ? "#2a170c" : "#8a5a34", "", "opacity=\"" + fmt(m_random.range(0.12, 0.3)) + "\"");
  }
  // A bright edge along each side where the lamplight catches it.
  m_svg.shape(
      Role::Light,
      polygon(
          {{kCx - hwF, kTableFar}, {kCx - hwF + 3, kTableFar}, {kCx - hwN + 5, kTableNear}, {kCx - hwN, kTableNear}}),
      "#b07a46", "", "opacity=\"0.5\"");
  m_svg.shape(
      Role::Light,
      polygon(
          {{kCx + hwF - 3, kTableFar}, {kCx + hwF, kTableFar}, {kCx + hwN, kTableNear}, {kCx + hwN - 5, kTableNear}}),
      "#b07a46", "", "opacity=\"0.5\"");
  // A linen runner down the middle, under the lamps.
  auto runner = [&](double grow, double r0, double r1) {
    // The width is a share of the table's at that row, so the runner narrows into the distance
    // with the table. It runs 3 pixels past kTableNear, and the end face painted later trims it.
    return polygon({{kCx - tableHalf(r0) * grow, r0},
                    {kCx + tableHalf(r0) * grow, r0},
                    {kCx + tableHalf(r1) * grow, r1},
                    {kCx - tableHalf(r1) * grow, r1}});
  };
  std::string linen = m_svg.linear(0, kTableFar, 0, kTableNear, {{0, "#6a5238"}, {1, "#a88a62"}});
  std::string runnerDepth = m_svg.depthRamp(kTableFar, dTopFar, kTableNear, dTopNear);
  m_svg.shape(Role::Furniture, runner(0.3, kTableFar + 14, kTableNear + 3), linen, runnerDepth);
  m_svg.shape(Role::Furniture, runner(0.26, kTableFar + 18, kTableNear + 3), "#7e3a2a", runnerDepth,
              "opacity=\"0.55\"");
  m_svg.shape(Role::Furniture, runner(0.22, kTableFar + 22, kTableNear + 3), linen, runnerDepth);
  for (double r = kTableFar + 40; r < kTableNear - 10; r += 26 * scaleAtRow(r))
    m_svg.shape(Role::Light, rect(kCx - tableHalf(r) * 0.2, r, tableHalf(r) * 0.4, 1.2 * scaleAtRow(r)), "#5a3a24", "",
                "opacity=\"0.35\"");
  // Near end face.
  std::string face =
      m_svg.linear(0, kTableNear, 0, kTableNear + faceH, {{0, "#5a361f"}, {0.2, "#2c1a0e"}, {1, "#1c1008"}});
  m_svg.shape(Role::Furniture,
              polygon({{kCx - hwN, kTableNear},
                       {kCx + hwN, kTableNear},
                       {kCx + hwN - 2, kTableNear + faceH},
                       {kCx - hwN + 2, kTableNear + faceH}}),
              face, m_svg.depthFlat(dTopNear));
  m_svg.close();
}

// row is where the base stands on the table and has to suit the light's position: the stem fills
// the distance between them, and its height turns negative if row is less than 18 units below the
// light.
void Room::tableLamp(const Light& light, double row) {
  double cx = px(m_scene, light.x), cy = py(m_scene, light.y);
  double s = scaleAtRow(row), u = 2.2 * s;
  // The table top is 75 cm up, so the depth is read from the floor that much lower; 0.03 puts the
  // lamp just in front of the top, which uses 0.02.
  double d = floorDepth(row + 75 * u) + 0.03;
  m_svg.open("", brushAround(cx - 40 * u, cy - 30 * u, 80 * u, row - cy + 40 * u, 1.5));
  // Brass base and stem.
  std::string brass =
      m_svg.linear(cx - 9 * u, 0, cx + 9 * u, 0, {{0, "#5a3f1e"}, {0.45, "#e0b36a"}, {0.7, "#a57a3e"}, {1, "#4a3216"}});
  m_svg.shape(Role::Furniture, ellipse(cx, row, 13 * u, 4 * u), "#3a2610", m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture,
              smoothClosed({{cx - 11 * u, row},
                            {cx - 7 * u, row - 9 * u},
                            {cx, row - 12 * u},
                            {cx + 7 * u, row - 9 * u},
                            {cx + 11 * u, row}}),
              brass, m_svg.depthFlat(d));
  // The stem starts 8 below the light and the shade reaches 10 below, so the join is hidden.
  m_svg.shape(Role::Furniture, rect(cx - 1.6 * u, cy + 8 * u, 3.2 * u, row - 10 * u - (cy + 8 * u)), brass,
              m_svg.depthFlat(d));
  // Pleated shade, lit through.
  double top = cy - 12 * u, bottom = cy + 10 * u, wt = 9 * u, wb = 17 * u;
  std::string shade = m_svg.linear(
      cx - wb, 0, cx + wb, 0, {{0, "#c47a3a"}, {0.25, "#f0b872"}, {0.5, "#ffe4b0"}, {0.75, "#f0b872"}, {1, "#b8692e"}});
  m_svg.shape(Role::Furniture, polygon({{cx - wt, top}, {cx + wt, top}, {cx + wb, bottom}, {cx - wb, bottom}}), shade,
              m_svg.depthFlat(d));
  for (int k = -3; k <= 3; ++k) {
    double f = k / 3.5;
    m_svg.shape(Role::Light,
                polygon({{cx + f * wt - 0.4, top},
                         {cx + f * wt + 0.4, top},
                         {cx + f * wb + 0.8, bottom},
                         {cx + f * wb - 0.8, bottom}}),
                "#a8602a", "", "opacity=\"0.35\"");
  }
  m_svg.shape(Role::Furniture, ellipse(cx, bottom, wb, 2.6 * u), "#fff3d2", m_svg.depthFlat(d));
  m_svg.close();
}

// A high-backed chair beside the table, turned toward it (facing +1 looks
// right). The back stands under the seat's disc, so a sitter's portrait reads
// as someone leaning back in it, and an empty chair still shows its back.
void Room::tableChair(const Seat& seat, int facing) {
  double hx = px(m_scene, seat.x), hy = py(m_scene, seat.y), s = seat.scale, u = 2.2 * s;
  double yF = hy + 120 * u;
  double d = floorDepth(yF) + 0.03;
  // Positive xcm points toward the table for either facing, so one set of measurements serves both
  // sides.
  auto at = [&](double xcm, double hcm) { return Pt{hx + facing * xcm * u, yF - hcm * u}; };
  // Pushes a point into the room toward the convergence, with the armchair's 0.47 foreshortening,
  // so the chair's sides run the same way as the table and the floorboards.
  auto far = [&](Pt p, double cm) { return away(p, cm * 0.47 * u); };
  m_svg.open("", brushAround(hx - 60 * u, hy - 40 * u, 120 * u, 170 * u, 1.6));
  std::string wood = m_svg.linear(hx - 30 * u, 0, hx + 30 * u, 0, {{0, "#2e1b0f"}, {0.5, "#6a4226"}, {1, "#3a2414"}});
  static const char* cushions[] = {"#6a3a2e", "#3e5049", "#7a6237", "#4b3e58"};
  static const char* cushionShades[] = {"#42211a", "#24302c", "#4a3a1e", "#2c2436"};
  // One index picks a cushion and its matching shade, so the two arrays must keep the same length
  // and order.
  int tone = m_random.integer(0, 3);
  // Far legs, in shadow.
  for (double x : {-14.0, 30.0}) {
    Pt top = far(at(x, 44), 40), foot = far(at(x, 0), 40);
    m_svg.shape(Role::Furniture,
                polygon({{top.x - 1.6 * u, top.y},
                         {top.x + 1.6 * u, top.y},
                         {foot.x + 1.4 * u, foot.y},
                         {foot.x - 1.4 * u, foot.y}}),
                "#160d07", m_svg.depthFlat(d));
  }
  // The back: two posts, a curved top rail and an upholstered panel.
  double lean = -facing * 5;
  Pt bl = at(-20, 44), br = at(14, 44), tl = at(-20 + lean, 134), tr = at(14 + lean, 136);
  m_svg.shape(
      Role::Furniture,
      pathOf("M" + fmt(bl.x) + " " + fmt(bl.y) + "L" + fmt(tl.x) + " " + fmt(tl.y) + "Q" + fmt((tl.x + tr.x) / 2) +
             " " + fmt(tl.y - 8 * u) + " " + fmt(tr.x) + " " + fmt(tr.y) + "L" + fmt(br.x) + " " + fmt(br.y) + "Z"),
      wood, m_svg.depthFlat(d));
  Pt il = at(-16 + lean * 0.9, 124), ir = at(10 + lean * 0.9, 126), jl = at(-16, 58), jr = at(10, 58);
  std::string panel = m_svg.linear(0, il.y, 0, jl.y, {{0, cushions[tone]}, {1, cushionShades[tone]}});
  m_svg.shape(
      Role::Furniture,
      pathOf("M" + fmt(jl.x) + " " + fmt(jl.y) + "L" + fmt(il.x) + " " + fmt(il.y) + "Q" + fmt((il.x + ir.x) / 2) +
             " " + fmt(il.y - 6 * u) + " " + fmt(ir.x) + " " + fmt(ir.y) + "L" + fmt(jr.x) + " " + fmt(jr.y) + "Z"),
      panel, m_svg.depthFlat(d));
  for (double h : {112.0, 94.0, 76.0})
    m_svg.shape(Role::Furniture, circle(at(-3 + lean * (h - 44) / 90, h).x, at(0, h).y, 1.1 * u), cushionShades[tone],
                m_svg.depthFlat(d));
  // Seat, its far edge further into the room, with a cushion.
  Pt s0 = at(-20, 46), s1 = at(34, 46);
  // The seat's back edge is its near edge pushed 40 cm into the room, which also narrows it a
  // little.
  Pt s2 = far(s1, 40), s3 = far(s0, 40);
  m_svg.shape(Role::Furniture, polygon({s0, s1, s2, s3}), wood, m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, polygon({at(-20, 46), at(34, 46), at(34, 41), at(-20, 41)}), "#22140b",
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, smoothClosed({at(-14, 48), at(30, 48), far(at(30, 49), 34), far(at(-14, 49), 34)}),
              cushions[tone], m_svg.depthFlat(d));
  // Near legs and a stretcher.
  for (double x : {-17.0, 31.0}) {
    Pt top = at(x, 42), foot = at(x, 0);
    m_svg.shape(Role::Furniture,
                polygon({{top.x - 1.9 * u, top.y},
                         {top.x + 1.9 * u, top.y},
                         {foot.x + 1.6 * u, foot.y},
                         {foot.x - 1.6 * u, foot.y}}),
                wood, m_svg.depthFlat(d));
  }
  m_svg.shape(Role::Furniture, polygon({at(-17, 15), at(31, 15), at(31, 12.5), at(-17, 12.5)}), "#2a180d",
              m_svg.depthFlat(d));
  m_svg.close();
}

// Lays a book or books, and often a cup, before the seats along the table, then two fixed groups
// near the middle. It must follow table(), whose top would otherwise cover them, and the number of
// random draws depends on the seats in the scene.
void Room::tableThings() {
  static const char* covers[] = {"#6a2e24", "#2e4846", "#7a6234", "#3c3558", "#5a3a22"};
  for (auto& seat : m_scene.seats) {
    // Seats whose id starts with d are passed over, such as dl and dr, which paint() puts at the
    // corner desks.
    if (seat.kind != "table" || seat.id[0] == 'd') continue;
    double hx = px(m_scene, seat.x), hy = py(m_scene, seat.y), s = seat.scale, u = 2.2 * s;
    double row = hy + 45 * u + 6 * u;
    int facing = hx < kCx ? 1 : -1;
    // Gives the table's edge on the sitter's side. For a left seat at row 900 it is 1280 - 236 =
    // 1044, and at scale 1 the book lies 66 pixels further in, at 1110.
    double edge = kCx - facing * tableHalf(row);
    double bx = edge + facing * 30 * u;
    double d = floorDepth(row + 75 * u) + 0.03;
    // 0 means an open book; otherwise kind is also the number of closed ones.
    int kind = m_random.integer(0, 2);
    if (kind == 0) {
      // An open book, pages fanned.
      double w = 17 * u, h = 6 * u;
      m_svg.shape(Role::Furniture,
                  polygon({{bx - w, row},
                           {bx, row + 1.5 * u},
                           {bx + w, row},
                           {bx + w * 0.9, row - h},
                           {bx, row - h + 1.5 * u},
                           {bx - w * 0.9, row - h}}),
                  "#e8d6b0", m_svg.depthFlat(d));
      m_svg.shape(Role::Light, rect(bx - 0.5, row - h + 1.5 * u, 1, h), "#8a7458", "", "opacity=\"0.8\"");
    } else {
      // A closed book or two.
      for (int k = 0; k < kind; ++k) {
        // Stacks upward and paints from the bottom, so a second book covers the top of the first.
        double y = row - k * 2.4 * u;
        m_svg.shape(Role::Furniture,
                    polygon({{bx - 12 * u, y}, {bx + 12 * u, y}, {bx + 10 * u, y - 6 * u}, {bx - 10 * u, y - 6 * u}}),
                    covers[m_random.integer(0, 4)], m_svg.depthFlat(d));
        m_svg.shape(Role::Furniture, rect(bx - 12 * u, y, 24 * u, 2 * u), "#d9c49c", m_svg.depthFlat(d));
      }
    }
    if (m_random.chance(0.6)) {
      // A cup of tea.
      double cx = bx + facing * 22 * u, cy = row - 2 * u;
      m_svg.shape(Role::Furniture, ellipse(cx, cy + 1.5 * u, 6 * u, 2 * u), "#d8c7a8", m_svg.depthFlat(d));
      m_svg.shape(Role::Furniture,
                  polygon({{cx - 4 * u, cy - 7 * u}, {cx + 4 * u, cy - 7 * u}, {cx + 3.2 * u, cy}, {cx - 3.2 * u, cy}}),
                  "#efe3cc", m_svg.depthFlat(d));
      m_svg.shape(Role::Furniture, ellipse(cx, cy - 7 * u, 4 * u, 1.3 * u), "#6a3a1c", m_svg.depthFlat(d));
    }
  }
  // A jug of flowers near the far end, a stack of books halfway.
  double row = 900, u = 2.2 * scaleAtRow(row), cx = kCx - 62;
  double d = floorDepth(row + 75 * u) + 0.03;
  m_svg.shape(Role::Furniture,
              polygon({{cx - 6 * u, row}, {cx + 6 * u, row}, {cx + 7 * u, row - 14 * u}, {cx - 7 * u, row - 14 * u}}),
              "#3f5a58", m_svg.depthFlat(d));
  for (int i = 0; i < 9; ++i) {
    double a = -M_PI / 2 + m_random.range(-0.9, 0.9);
    Pt tip{cx + std::cos(a) * 20 * u, row - 14 * u + std::sin(a) * 22 * u};
    m_svg.shape(
        Role::Furniture,
        polygon({{cx - 0.5, row - 14 * u}, {cx + 0.5, row - 14 * u}, {tip.x + 0.5, tip.y}, {tip.x - 0.5, tip.y}}),
        "#2e4a2a", m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, circle(tip.x, tip.y, m_random.range(2.2, 3.6) * u), i % 3 ? "#d8a25a" : "#e8d2b0",
                m_svg.depthFlat(d));
  }
  row = 1180;
  // u and d have to be worked out again for the new row: the scale is 0.997 at 900 and 1.18 at
  // 1180.
  u = 2.2 * scaleAtRow(row);
  cx = kCx + 70;
  d = floorDepth(row + 75 * u) + 0.03;
  for (int k = 0; k < 4; ++k) {
    double y = row - k * 3.2 * u, off = m_random.range(-3, 3) * u;
    m_svg.shape(Role::Furniture,
                polygon({{cx - 16 * u + off, y},
                         {cx + 16 * u + off, y},
                         {cx + 14 * u + off, y - 7 * u},
                         {cx - 14 * u + off, y - 7 * u}}),
                covers[k % 5], m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, rect(cx - 16 * u + off, y, 32 * u, 2.6 * u), "#d2bb92", m_svg.depthFlat(d));
  }
}

void Room::cabinet(double x0, double x1, double top, double floorY, bool leftSide) {
  double s = 1.0, u = 2.2 * s;
  double d = floorDepth(floorY) + 0.02;
  double topDepth = 16;
  m_svg.open("", brushAround(x0, top - 20, x1 - x0, floorY - top + 30, 2));
  std::string face = m_svg.linear(0, top, 0, floorY, {{0, "#3a2415"}, {1, "#1e120a"}});
  m_svg.shape(Role::Furniture, rect(x0, top + topDepth, x1 - x0, floorY - top - topDepth), face, m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture,
              polygon({{x0, top + topDepth},
                       {x1, top + topDepth},
                       {x1 - (leftSide ? 10 : 0), top},
                       {x0 + (leftSide ? 0 : 10), top}}),
              m_svg.linear(0, top, 0, top + topDepth, {{0, "#6a4226"}, {1, "#8e5c33"}}), m_svg.depthFlat(d));
  double inner0 = x0 + 10, inner1 = x1 - 10;
  // Splits the space between the top and the plinth in two. For a cabinet from 848 to 1020, shelfA
  // is 874 and shelfB 939, giving books from 874 to 935 and from 943 to 998, with the board
  // between them.
  double shelfA = top + topDepth + 10, shelfB = (shelfA + floorY - 16) / 2;
  shelfOfBooks(inner0, inner1, shelfA, shelfB - 4, d, Role::Furniture, 1.25);
  shelfOfBooks(inner0, inner1, shelfB + 4, floorY - 22, d, Role::Furniture, 1.25);
  m_svg.shape(Role::Furniture, rect(x0, shelfB - 4, x1 - x0, 8), "#5a3820", m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, rect(x0, floorY - 16, x1 - x0, 16), "#140c07", m_svg.depthFlat(d));
  (void)u;
  m_svg.close();
}

// Centres the lantern on its light. It stands on a cabinet, not on a floor row, so its depth is a
// fixed 0.5, and it must be painted after that cabinet.
void Room::lantern(const Light& light, double scale) {
  double cx = px(m_scene, light.x), cy = py(m_scene, light.y), u = 2.2 * scale;
  double base = cy + 12 * u, top = cy - 14 * u, half = 7.5 * u;
  double d = 0.5;
  m_svg.open("", brushAround(cx - 30 * u, top - 20 * u, 60 * u, base - top + 30 * u, 1.2));
  std::string glass = m_svg.radial(cx, cy, 12 * u, {{0, "#fff2c6"}, {0.4, "#f7c676"}, {1, "#a8642c"}});
  m_svg.shape(Role::Furniture, rect(cx - half, top, 2 * half, base - top), glass, m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, rect(cx - half - 1.5 * u, base - 1, 2 * half + 3 * u, 3 * u), "#1c140c",
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture,
              polygon({{cx - half - 1.5 * u, top + 1}, {cx + half + 1.5 * u, top + 1}, {cx, top - 8 * u}}), "#1c140c",
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture,
              "circle cx=\"" + fmt(cx) + "\" cy=\"" + fmt(top - 10 * u) + "\" r=\"" + fmt(2.6 * u) + "\"", "none",
              m_svg.depthFlat(d), "stroke=\"#1c140c\" stroke-width=\"" + fmt(1.1 * u) + "\"");
  // The bars go over the glass, and the flame follows so that the middle bar does not cross it.
  for (double f : {-1.0, 0.0, 1.0})
    m_svg.shape(Role::Furniture, rect(cx + f * half - 0.6 * u, top, 1.2 * u, base - top), "#22180e",
                m_svg.depthFlat(d));
  // The flame itself.
  m_svg.shape(
      Role::Furniture,
      smoothClosed({{cx, cy - 6 * u}, {cx + 2.2 * u, cy + 1 * u}, {cx, cy + 3.5 * u}, {cx - 2.2 * u, cy + 1 * u}}),
      "#fffbe8", m_svg.depthFlat(d));
  m_svg.close();
}

void Room::couch(const Seat& seat) {
  double hx = px(m_scene, seat.x), hy = py(m_scene, seat.y), s = seat.scale, u = 2.2 * s;
  // The seat's point is not the couch's middle: the couch is centred 28 cm to the right of it,
  // which places the sitter left of centre.
  double yF = hy + 108 * u, cx = hx + 28 * u;
  double d = floorDepth(yF) + 0.03;
  auto P = [&](double xcm, double hcm, double nearCm = 0) {
    return Pt{cx + xcm * u, yF - hcm * u + nearCm * 0.47 * u};
  };
  m_svg.open("", brushAround(cx - 100 * u, yF - 100 * u, 200 * u, 140 * u, 2.2));
  std::string velvet =
      m_svg.linear(0, P(0, 88).y, 0, P(0, 0, 60).y, {{0, "#2a4a4c"}, {0.5, "#35595a"}, {1, "#1c3334"}});
  // Tufted back.
  m_svg.shape(Role::Furniture,
              smoothClosed({P(-84, 40), P(-86, 96), P(-60, 104), P(-30, 100), P(0, 106), P(30, 100), P(60, 104),
                            P(86, 96), P(84, 40)}),
              velvet, m_svg.depthFlat(d));
  // Seven buttons in each of three rows; the two upper rows are shifted by 11, half the spacing.
  for (double x = -66; x <= 66; x += 22)
    for (double h : {58.0, 74.0, 90.0})
      m_svg.shape(Role::Furniture, circle(P(x + (h > 60 ? 11 : 0), h).x, P(x, h).y, 1.6 * u), "#163032",
                  m_svg.depthFlat(d));
  // Seat cushions and the front.
  std::string seatFill = m_svg.linear(0, P(0, 46).y, 0, P(0, 44, 56).y, {{0, "#22403f"}, {1, "#3d6463"}});
  m_svg.shape(Role::Furniture, polygon({P(-74, 46), P(74, 46), P(76, 44, 56), P(-76, 44, 56)}), seatFill,
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, rect(P(-1, 46).x, P(0, 46).y, 2 * u, P(0, 44, 56).y - P(0, 46).y), "#163032",
              m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, polygon({P(-76, 44, 56), P(76, 44, 56), P(76, 14, 58), P(-76, 14, 58)}), "#24403f",
              m_svg.depthFlat(d));
  // Rolled arms.
  for (int side : {-1, 1}) {
    double x = side * 88;
    m_svg.shape(Role::Furniture,
                polygon({P(x - 11, 66), P(x + 11, 66), P(x + 12, 62, 58), P(x + 12, 10, 60), P(x - 12, 10, 60),
                         P(x - 12, 62, 58)}),
                velvet, m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, ellipse(P(x, 62, 58).x, P(x, 62, 58).y, 12 * u, 6 * u), "#3d6463", m_svg.depthFlat(d));
    m_svg.shape(Role::Furniture, ellipse(P(x, 62, 58).x, P(x, 62, 58).y, 5 * u, 3 * u), "#1c3334", m_svg.depthFlat(d));
  }
  for (int side : {-1, 1}) {
    Pt leg = P(side * 92, 10, 60);
    m_svg.shape(Role::Furniture, rect(leg.x - 3 * u, leg.y, 6 * u, 8 * u), "#170e08", m_svg.depthFlat(d));
  }
  // A folded throw over the arm.
  m_svg.shape(Role::Furniture, polygon({P(70, 70), P(96, 68), P(100, 30, 60), P(76, 34, 58)}), "#8a4a2c",
              m_svg.depthFlat(d), "opacity=\"0.92\"");
  m_svg.close();
}

// Paints a corner desk between x0 and x1. Its rows are worked out from the seat, so desk and chair
// move up and down together, but its ends are fixed by the caller. left chooses which back corner
// is drawn in and where the papers lie.
void Room::desk(const Seat& seat, double x0, double x1, bool left) {
  double hy = py(m_scene, seat.y), s = seat.scale, u = 2.2 * s;
  double yF = hy + 120 * u;
  // The desk stands 12 to 70 cm nearer than the chair's floor line, a depth of 58 foreshortened to
  // about 27 units of picture height.
  double backFloor = yF + 0.47 * 12 * u, frontFloor = yF + 0.47 * 70 * u;
  // Both edges are raised 76 cm; deskLamp and candle use the same 76 to get back to the floor.
  double backTop = backFloor - 76 * u, frontTop = frontFloor - 76 * u;
  double d = floorDepth(frontFloor) + 0.02;
  m_svg.open("", brushAround(x0, backTop - 10, x1 - x0, frontFloor - backTop + 30, 2));
  std::string legs = "#1c1008";
  for (double x : {x0 + 14, x1 - 26})
    m_svg.shape(Role::Furniture, rect(x, frontTop + 10 * u, 12, frontFloor - frontTop - 10 * u), legs,
                m_svg.depthFlat(d));
  std::string topFill = m_svg.linear(0, backTop, 0, frontTop, {{0, "#4a2c18"}, {1, "#6e4327"}});
  double inset = 10;
  // Only the back corner on the picture's outer side is drawn in, which slants that side toward
  // the middle of the room.
  m_svg.shape(
      Role::Furniture,
      polygon({{x0 + (left ? inset : 0), backTop}, {x1 - (left ? 0 : inset), backTop}, {x1, frontTop}, {x0, frontTop}}),
      topFill, m_svg.depthRamp(backTop, floorDepth(backFloor), frontTop, d));
  m_svg.shape(Role::Furniture, rect(x0, frontTop, x1 - x0, 10 * u),
              m_svg.linear(0, frontTop, 0, frontTop + 10 * u, {{0, "#6e4327"}, {0.15, "#2e1b0e"}, {1, "#1f1209"}}),
              m_svg.depthFlat(d));
  // A drawer pull.
  m_svg.shape(Role::Furniture, rect((x0 + x1) / 2 - 10, frontTop + 4 * u, 20, 2.2 * u), "#b08a4a", m_svg.depthFlat(d));
  // Papers and a book on the desk.
  double bx = (x0 + x1) / 2 + (left ? 40 : -60), by = (backTop + frontTop) / 2 + 8;
  m_svg.shape(Role::Furniture,
              polygon({{bx - 30 * u, by + 8 * u},
                       {bx + 26 * u, by + 10 * u},
                       {bx + 22 * u, by - 6 * u},
                       {bx - 28 * u, by - 8 * u}}),
              "#e6d6b4", m_svg.depthFlat(d));
  m_svg.shape(
      Role::Furniture,
      polygon(
          {{bx - 24 * u, by + 4 * u}, {bx + 18 * u, by + 6 * u}, {bx + 16 * u, by - 2 * u}, {bx - 22 * u, by - 4 * u}}),
      "#d2c09a", m_svg.depthFlat(d), "opacity=\"0.7\"");
  m_svg.close();
}

// Paints only the high back, with no seat or legs. Its lower edge is 52 units above yF, and the
// desk top painted afterwards covers from about 70 down to 43, so the cut edge is hidden as long
// as the chair lies within the desk's width.
void Room::deskChair(const Seat& seat) {
  double hx = px(m_scene, seat.x), hy = py(m_scene, seat.y), s = seat.scale, u = 2.2 * s;
  double yF = hy + 120 * u;
  double d = floorDepth(yF) + 0.01;
  m_svg.open("", brushAround(hx - 50 * u, hy - 50 * u, 100 * u, 140 * u, 2));
  std::string leather =
      m_svg.linear(hx - 30 * u, 0, hx + 30 * u, 0, {{0, "#2a120c"}, {0.5, "#6a2e1e"}, {1, "#2a120c"}});
  m_svg.shape(Role::Furniture,
              smoothClosed({{hx - 29 * u, yF - 52 * u},
                            {hx - 31 * u, yF - 120 * u},
                            {hx - 22 * u, yF - 146 * u},
                            {hx, yF - 150 * u},
                            {hx + 22 * u, yF - 146 * u},
                            {hx + 31 * u, yF - 120 * u},
                            {hx + 29 * u, yF - 52 * u}}),
              leather, m_svg.depthFlat(d));
  for (double y : {132.0, 112.0, 92.0})
    for (double x = -18; x <= 18; x += 12)
      m_svg.shape(Role::Furniture, circle(hx + x + (int(y) % 40 ? 6 : 0), yF - y * u, 1.3 * u), "#1e0c07",
                  m_svg.depthFlat(d));
  m_svg.close();
}

// Darkens with an ellipse that fades to nothing at its rim and still has 60 percent of its
// strength at 0.6 of the radius. It has to be painted before whatever stands there, or it would
// darken that too.
void Room::shadow(double cx, double cy, double rx, double ry, double opacity) {
  std::string fill = m_svg.radialEllipse(cx, cy, rx, ry,
                                         {{0, "#050302", opacity}, {0.6, "#050302", opacity * 0.6}, {1, "#050302", 0}});
  m_svg.shape(Role::Light, ellipse(cx, cy, rx, ry), fill, "");
}

void Room::deskLamp(const Light& light, double baseY) {
  double cx = px(m_scene, light.x), cy = py(m_scene, light.y), u = 2.2 * 1.22;
  // The base stands 12 units, about 32 pixels, left of the light, and the arm reaches over from
  // it.
  double bx = cx - 12 * u;
  // baseY lies on a desk top 76 cm high. For 1298, adding 76 × 2.684 gives floor row 1502 and a
  // depth of about 0.91.
  double d = floorDepth(baseY + 76 * u) + 0.03;
  m_svg.open("", brushAround(cx - 40 * u, cy - 30 * u, 80 * u, baseY - cy + 40 * u, 1.4));
  std::string brass = m_svg.linear(bx - 10 * u, 0, bx + 10 * u, 0, {{0, "#5a3f1e"}, {0.45, "#e0b36a"}, {1, "#4a3216"}});
  m_svg.shape(Role::Furniture, ellipse(bx, baseY, 14 * u, 4.5 * u), brass, m_svg.depthFlat(d));
  // A jointed arm reaching up and over to the shade.
  Pt elbow{bx - 6 * u, cy - 22 * u};
  m_svg.shape(
      Role::Furniture,
      pathOf("M" + fmt(bx) + " " + fmt(baseY - 2 * u) + "L" + fmt(elbow.x) + " " + fmt(elbow.y) + "L" +
             fmt(cx - 2 * u) + " " + fmt(cy - 7 * u)),
      "none", m_svg.depthFlat(d),
      "stroke=\"#b08a4a\" stroke-width=\"" + fmt(2.4 * u) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"");
  m_svg.shape(Role::Furniture, circle(elbow.x, elbow.y, 2.4 * u), "#6a4a22", m_svg.depthFlat(d));
  // Dome shade tipped toward the desk, bright beneath.
  std::string dome = m_svg.linear(cx - 14 * u, cy - 12 * u, cx + 14 * u, cy + 6 * u,
                                  {{0, "#2f4a38"}, {0.5, "#4f7a5c"}, {1, "#1f3326"}});
  m_svg.shape(Role::Furniture,
              pathOf("M" + fmt(cx - 15 * u) + " " + fmt(cy + 2 * u) + "Q" + fmt(cx - 12 * u) + " " + fmt(cy - 15 * u) +
                     " " + fmt(cx + 2 * u) + " " + fmt(cy - 13 * u) + "Q" + fmt(cx + 15 * u) + " " + fmt(cy - 9 * u) +
                     " " + fmt(cx + 14 * u) + " " + fmt(cy + 6 * u) + "Z"),
              dome, m_svg.depthFlat(d));
  m_svg.shape(Role::Furniture, ellipse(cx, cy + 4 * u, 14.5 * u, 3.4 * u), "#fff0c4", m_svg.depthFlat(d));
  m_svg.close();
}

void Room::candle(const Light& light, double baseY) {
  double cx = px(m_scene, light.x), cy = py(m_scene, light.y), u = 2.2 * 1.22;
  double d = floorDepth(baseY + 76 * u) + 0.03;
  m_svg.open("", brushAround(cx - 20 * u, cy - 12 * u, 40 * u, baseY - cy + 20 * u, 1));
  m_svg.shape(Role::Furniture, ellipse(cx, baseY, 10 * u, 3 * u),
              m_svg.linear(cx - 10 * u, 0, cx + 10 * u, 0, {{0, "#5a3f1e"}, {0.5, "#d8aa60"}, {1, "#4a3216"}}),
              m_svg.depthFlat(d));
  // The wax starts 4.5 units below the light and the flame ends 3 below it, leaving about 4 pixels
  // between them.
  double wax = cy + 4.5 * u;
  std::string waxFill = m_svg.linear(cx - 3 * u, 0, cx + 3 * u, 0, {{0, "#c9b48e"}, {0.5, "#fff2d6"}, {1, "#bba37a"}});
  // The wax fills the height that remains down to the dish, so baseY must lie more than 6 units
  // below the light.
  m_svg.shape(Role::Furniture, rect(cx - 3 * u, wax, 6 * u, baseY - 1.5 * u - wax), waxFill, m_svg.depthFlat(d));
  m_svg.shape(
      Role::Furniture,
      smoothClosed({{cx, cy - 4.5 * u}, {cx + 1.7 * u, cy + 0.5 * u}, {cx, cy + 3 * u}, {cx - 1.7 * u, cy + 0.5 * u}}),
      "#fffbe6", m_svg.depthFlat(d));
  m_svg.close();
}

// Adds glows over the finished picture. Screen blending can only lighten, so overlapping lamps
// build up without darkening what lies beneath.
void Room::lamplight() {
  auto& s = m_scene;
  m_svg.open("style=\"mix-blend-mode:screen\"");
  for (auto& light : s.lights) {
    // light.r is a share of the picture's width: 0.1 of 2560 gives 256, widened by 1.15 to about
    // 294 pixels.
    double cx = px(s, light.x), cy = py(s, light.y), r = light.r * s.width * 1.15;
    bool flame = light.kind == "flame";
    std::string glow = m_svg.radial(
        cx, cy, r,
        {{0, flame ? "#ffcf88" : "#ffd89c", 0.75}, {0.12, "#ffb866", 0.42}, {0.4, "#e08a44", 0.16}, {1, "#b0602a", 0}});
    m_svg.shape(Role::Light, circle(cx, cy, r), glow, "");
  }
  // Pools of light on the table under each table lamp, and on the floor by the windows.
  for (const char* id : {"lamp-table-far", "lamp-table-mid", "lamp-table-near"}) {
    auto& light = lightById(s, id);
    double cx = px(s, light.x), cy = py(s, light.y);
    // Estimates the table row under the lamp from the light alone: 55 cm down, at the scale found
    // 120 pixels lower. A light at 700 gives about 814. This is separate from the rows passed to
    // tableLamp, so moving a lamp means checking both.
    double row = cy + 55 * 2.2 * scaleAtRow(cy + 120);
    double w = tableHalf(row) * 1.05;
    std::string pool =
        m_svg.radialEllipse(cx, row, w, w * 0.42, {{0, "#ffc47a", 0.38}, {0.5, "#e2954e", 0.14}, {1, "#a05a28", 0}});
    m_svg.shape(Role::Light, ellipse(cx, row, w, w * 0.42), pool, "");
  }
  for (const char* id : {"lamp-window-w", "lamp-window-e"}) {
    auto& light = lightById(s, id);
    double cx = px(s, light.x);
    // The floor row is fixed at 915, close to the 905 and 912 where the two lamps stand.
    std::string pool = m_svg.radialEllipse(cx, 915, 260, 70, {{0, "#ffbe72", 0.3}, {1, "#a05a28", 0}});
    m_svg.shape(Role::Light, ellipse(cx, 915, 260, 70), pool, "");
  }
  m_svg.close();
  // Warm bounce over the lower room, and a little darkness in the far corners.
  std::string bounce = m_svg.radialEllipse(1280, 1150, 1500, 700, {{0, "#ff9d55", 0.1}, {1, "#ff9d55", 0}});
  m_svg.shape(Role::Light, rect(0, 744, s.width, s.height - 744), bounce, "", "style=\"mix-blend-mode:screen\"");
}

// Paints the room shell, then shadows, then furniture roughly from far to near, and the lamplight.
// Lights and seats are looked up by id, so the scene has to contain the names used here, and
// several rows and shadow positions are plain numbers that do not follow the scene.
void Room::paint() {
  auto& s = m_scene;
  windowWall();
  sideWalls();
  floor();
  rug();

  // Soft contact shadows under everything that stands on the floor.
  for (const char* id : {"w1", "w2", "e1", "e2"}) {
    auto& seat = seatById(s, id);
    // Repeats the armchair's own sum, 112 × 2.2 × 0.95, about 234, to find its floor line, then
    // goes 16 lower. A change of the 0.95 passed to armchair() has to be made here too.
    shadow(px(s, seat.x), py(s, seat.y) + 112 * 2.2 * 0.95 + 16, 120, 26);
  }
  shadow(px(s, seatById(s, "nk").x) + 14, py(s, seatById(s, "nk").y) + 112 * 2.2 + 30, 150, 34);
  // 2.31 is 2.2 × 1.05, so this suits a couch of scale 1.05; the 60 comes near its offset of 28
  // units, about 65 pixels at that scale.
  shadow(px(s, seatById(s, "cch").x) + 60, py(s, seatById(s, "cch").y) + 108 * 2.31 + 30, 260, 40);
  shadow(1280, 1545, 420, 46, 0.55);
  shadow(1280, 1180, 330, 260, 0.35);
  // Fixed spots under the two cabinets, then the two desks: 335 is the middle of the desk from 110
  // to 560, and 2295 that of the one from 2060 to 2530.
  shadow(120, 1022, 190, 26);
  shadow(2480, 1082, 140, 26);
  shadow(335, 1585, 260, 30);
  shadow(2295, 1595, 270, 30);

  // By the windows: a plant in each corner, armchairs in pairs around the floor lamps.
  plant(232, 905, 0.95);
  plant(2330, 905, 0.95);
  floorLamp(lightById(s, "lamp-window-w"), 905);
  floorLamp(lightById(s, "lamp-window-e"), 912);
  armchair(px(s, seatById(s, "w1").x), py(s, seatById(s, "w1").y), 0.95, "#8c4a2a", "#4a2414");
  armchair(px(s, seatById(s, "w2").x), py(s, seatById(s, "w2").y), 0.95, "#5c6a46", "#2c3520");
  armchair(px(s, seatById(s, "e1").x), py(s, seatById(s, "e1").y), 0.95, "#5c6a46", "#2c3520");
  armchair(px(s, seatById(s, "e2").x), py(s, seatById(s, "e2").y), 0.95, "#8c4a2a", "#4a2414");

  // Shelves along the sides, each with its lantern.
  cabinet(-10, 238, 848, 1020, true);
  lantern(lightById(s, "lantern-shelf-w"), 1.0);
  cabinet(2400, 2570, 902, 1080, false);
  lantern(lightById(s, "lantern-shelf-e"), 1.05);

  // The long table, chairs along both sides from far to near.
  for (auto& seat : s.seats) {
    // Nothing sorts the seats, so the scene must list those along a side from far to near. Seats
    // left of the middle face right.
    if (seat.kind == "table" && seat.id[0] == 't') tableChair(seat, seat.x < 0.5 ? 1 : -1);
  }
  // Covers the parts of the chairs that reach under the top, so it has to come after them.
  table();
  tableThings();
  // The lamps also go from far to near, and their rows must stay between the table's 760 and 1330.
  tableLamp(lightById(s, "lamp-table-far"), 776);
  tableLamp(lightById(s, "lamp-table-mid"), 953);
  tableLamp(lightById(s, "lamp-table-near"), 1157);

  // The nook and the couch.
  auto& nook = seatById(s, "nk");
  armchair(px(s, nook.x), py(s, nook.y), nook.scale, "#a27b34", "#5a3f14", 0.35);
  couch(seatById(s, "cch"));

  // Corner desks, nearest of all.
  auto& dl = seatById(s, "dl");
  auto& dr = seatById(s, "dr");
  // The chairs come first so that the desks can hide their lower edges.
  deskChair(dl);
  deskChair(dr);
  desk(dl, 110, 560, true);
  desk(dr, 2060, 2530, false);
  // 1298 and 1318 must fall on the desk tops, whose own rows move with the seats.
  deskLamp(lightById(s, "lamp-desk-w"), 1298);
  candle(lightById(s, "candle-desk-e"), 1318);
  // Comes last so that the glow also falls on the furniture.
  lamplight();
}

}  // namespace

// Builds a new Room for the call, so the random sequence starts afresh from paintSeed and does not
// depend on earlier calls.
void paintInside(Svg& svg, const Scene& scene) {
  Room room(svg, scene);
  room.paint();
}

}  // namespace lanternby::assets
