// The scene description of "Quiet Vale", the reading room. Every picture,
// mask and data file of the room is derived from the values here, so the
// painting and the coordinates the interface reads cannot drift apart.
// Normalised values are plate coordinates (0…1, origin top-left, y down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanternby::assets {

struct Seat {
  std::string id;
  double x, y;   // disc centre
  double scale;  // disc diameter = 100 plate px × scale
  int z;
  std::string cardSide;
  std::string kind;
};

struct Light {
  std::string id;
  double x, y;       // glow centre
  double r;          // glow radius as a fraction of plate width
  double period;     // seconds
  std::string kind;  // "lamp" or "flame"
};

struct PixelRect {
  int x0, y0, x1, y1;  // plate pixels, x1/y1 exclusive

  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

struct NormRect {
  double x0, y0, x1, y1;
};

struct ScreenRect {
  double x, y, w, h;
};

struct Scene {
  int width;
  int height;
  double vanishX, vanishY;
  // Where the floor, table and rug lines of the room converge (plate px).
  double roomConvergeX, roomConvergeY;

  std::vector<Seat> seats;
  std::vector<Light> lights;

  // Window wall: the glass between mullions, in plate pixels.
  std::vector<std::pair<int, int>> panes;
  int windowLeft, windowRight;  // outer posts of the window wall
  int transomTop, paneTop;      // the bar above the lower glazing
  int featherFrom, paneBottom;  // sky strips: where clouds fade out and stop
  int sillTop, wallBase;        // window sill and the foot of the rear wall
  double driftPx;
  double driftPeriodSec;
  int skyHeight;  // rows of plate-sky.png

  PixelRect lake;
  std::vector<NormRect> foliage;

  // Screen rig (Part of the immersive manifest), plate coordinates.
  ScreenRect screen, screenHome, screenCanvas;
  double screenLowline;

  // Generated points: counts, bands and seeds.
  int villageCount;
  PixelRect villageBand;
  uint64_t villageSeed;
  int starCount;
  PixelRect starBand;
  uint64_t starSeed;
  uint64_t paintSeed;

  // Lake feathering (source pixels).
  double coverageFeatherPx, shoreGuardPx, motionFeatherPx;

  // Water loop.
  int waterFps, waterFrames;
  double waterPlaybackRate;
};

const Scene& quietVale();

// Helpers in plate pixels.
inline double px(const Scene& s, double nx) { return nx * s.width; }
inline double py(const Scene& s, double ny) { return ny * s.height; }
const Light& lightById(const Scene&, const std::string& id);
const Seat& seatById(const Scene&, const std::string& id);

}  // namespace lanternby::assets
