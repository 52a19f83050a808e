/*
 * Holds the fixed measurements of the room and hands them out read-only. The scene is filled in
 * once, on the first call to quietVale, and every later call returns that same object. The lookup
 * helpers search whichever scene they are given by exact id and end the program on an unknown one,
 * so a misspelt id stops the run instead of yielding a default.
 */
#include "scene.h"

#include <cstdlib>
#include <cstdio>

namespace lanternby::assets {

// The rows are filled by position, so they must follow the field order of their structs. Each
// seat's z is its y in plate pixels, rounded: 0.486 * 1600 = 777.6 gives 778. Move a seat and z
// has to follow.
static Scene build() {
  Scene s{};
  s.width = 2560;
  s.height = 1600;
  s.vanishX = 0.5;
  s.vanishY = 0.4;
  s.roomConvergeX = 1280;
  s.roomConvergeY = 48;

  // Table seats sit just outside the table edges; the window armchairs stand
  // in pairs either side of a floor lamp; nook, couch and the two corner desks.
  s.seats = {
      {"tl1", 0.405, 0.432, 0.92, 691, "right", "table"},    {"tl2", 0.393, 0.486, 0.98, 778, "right", "table"},
      {"tl3", 0.38, 0.547, 1.05, 875, "right", "table"},     {"tl4", 0.366, 0.62, 1.13, 992, "right", "table"},
      {"tl5", 0.35, 0.7, 1.22, 1120, "right", "table"},      {"tr1", 0.597, 0.432, 0.92, 691, "left", "table"},
      {"tr2", 0.61, 0.486, 0.98, 778, "left", "table"},      {"tr3", 0.622, 0.547, 1.05, 875, "left", "table"},
      {"tr4", 0.638, 0.62, 1.13, 992, "left", "table"},      {"tr5", 0.657, 0.7, 1.22, 1120, "left", "table"},
      {"w1", 0.136, 0.4119, 0.95, 659, "right", "armchair"}, {"w2", 0.2625, 0.4119, 0.95, 659, "right", "armchair"},
      {"e1", 0.699, 0.4096, 0.95, 655, "left", "armchair"},  {"e2", 0.7891, 0.4096, 0.95, 655, "left", "armchair"},
      {"nk", 0.182, 0.552, 1.0, 883, "right", "nook"},       {"cch", 0.8601, 0.5761, 1.05, 922, "left", "couch"},
      {"dl", 0.125, 0.7119, 1.22, 1139, "right", "table"},   {"dr", 0.8899, 0.7319, 1.22, 1171, "left", "table"},
  };

  // All periods differ, so the lights do not pulse in step.
  s.lights = {
      {"lamp-table-far", 0.4984, 0.415, 0.07, 8.1, "lamp"},
      {"lamp-table-mid", 0.4969, 0.5175, 0.075, 9.7, "lamp"},
      {"lamp-table-near", 0.4984, 0.635, 0.08, 11.2, "lamp"},
      {"lamp-window-w", 0.2031, 0.37, 0.062, 6.3, "lamp"},
      {"lamp-window-e", 0.7469, 0.38, 0.062, 7.1, "lamp"},
      {"lantern-shelf-w", 0.0422, 0.5125, 0.03, 12.9, "flame"},
      {"lantern-shelf-e", 0.9984, 0.5475, 0.028, 10.4, "flame"},
      {"lamp-desk-w", 0.1031, 0.71, 0.058, 6.7, "lamp"},
      {"candle-desk-e", 0.9172, 0.7925, 0.026, 14.3, "flame"},
  };

  // Panes run left to right without overlap, with mullions of 16 or 24 px between them.
  s.panes = {{220, 436}, {452, 588}, {612, 908}, {924, 1284}, {1300, 1652}, {1676, 1956}, {1972, 2108}, {2124, 2356}};
  s.windowLeft = 196;
  s.windowRight = 2380;
  s.transomTop = 194;
  s.paneTop = 212;
  s.featherFrom = 345;
  s.paneBottom = 388;
  s.sillTop = 744;
  s.wallBase = 880;
  s.driftPx = 40;
  s.driftPeriodSec = 60;
  s.skyHeight = 520;

  s.lake = {1040, 446, 1528, 550};
  s.foliage = {{0.0, 0.13, 0.075, 0.47}, {0.925, 0.12, 1.0, 0.47}, {0.0, 0.39, 1.0, 0.46}};

  // Unlike the lake, these are x, y, width and height. Fractions refer to different plate sides:
  // 0.294 * 2560 by 0.2646 * 1600 is about 753 by 423 px, or 16:9. The canvas must enclose both
  // screen positions.
  s.screen = {0.357, 0.138, 0.294, 0.2646};
  s.screenHome = {0.38645, 0.131, 0.235, 0.2115};
  s.screenCanvas = {0.245, 0.131, 0.5124, 0.28275};
  s.screenLowline = 0.3956;

  s.villageCount = 205;
  s.villageBand = {150, 496, 2375, 729};
  s.villageSeed = 0x5ea1e11a9e5ull;
  s.starCount = 340;
  s.starBand = {2, 20, 2558, 269};
  s.starSeed = 0x57a125ull;
  s.paintSeed = 0x9a1d7e5ull;

  s.coverageFeatherPx = 1.0;
  s.shoreGuardPx = 2.5;
  s.motionFeatherPx = 3.5;

  s.waterFps = 12;
  s.waterFrames = 100;
  // At this rate the 100 frames last 100 / 12 / 0.65, about 12.8 seconds.
  s.waterPlaybackRate = 0.65;
  return s;
}

const Scene& quietVale() {
  static const Scene scene = build();
  return scene;
}

// The result points into s, so it lasts only as long as s and its list stay unchanged.
const Light& lightById(const Scene& s, const std::string& id) {
  for (auto& light : s.lights) {
    if (light.id == id) return light;
  }
  std::fprintf(stderr, "scene: no light %s\n", id.c_str());
  std::abort();
}

const Seat& seatById(const Scene& s, const std::string& id) {
  for (auto& seat : s.seats) {
    if (seat.id == id) return seat;
  }
  std::fprintf(stderr, "scene: no seat %s\n", id.c_str());
  std::abort();
}

}  // namespace lanternby::assets
