// The land beyond the window wall: ridge lines, the lake outline, trees and
// the candidate village windows and stars. Both the painter and the point
// selection read these, so every listed light sits on a painted one.
#pragma once

#include "geometry.h"
#include "scene.h"

#include <vector>

namespace lanternby::assets {

struct Crown {
  double cx, cy, r;
  bool conifer;
};

struct House {
  double x, y, w, h;        // body: left, top, width, height
  double roof;              // roof height
  int tone;                 // palette index
  std::vector<Pt> windows;  // lit-window centres (pixel centres)
  double windowSize;
  bool amongTrees;
};

struct StarCandidate {
  double x, y, radius, brightness;
};

struct Cloud {
  double cx, cy, rx, ry;
  double lit;  // 0 dark … 1 lit from below
  bool high;
};

class Landscape {
 public:
  explicit Landscape(const Scene&);

  double farRidge(double x) const;
  double midRidge(double x) const;
  double nearRidge(double x) const;    // hills either side of the lake; +inf where none
  double frontRidge(double x) const;   // the land in front of the lake
  double treeTop(double x) const;      // the tree band just outside the glass
  double sideTreeTop(double x) const;  // trees outside the side glazing; +inf elsewhere

  const std::vector<Pt>& lakeOutline() const { return m_lake; }
  const std::vector<Crown>& crowns() const { return m_crowns; }
  const std::vector<Crown>& sideCrowns() const { return m_sideCrowns; }
  const std::vector<House>& houses() const { return m_houses; }
  const std::vector<StarCandidate>& stars() const { return m_stars; }
  const std::vector<Cloud>& clouds() const { return m_clouds; }
  Pt moon() const { return {2046, 128}; }
  double moonRadius() const { return 19; }

  // Whether a point of the sky is clear of cloud, moon and trees.
  bool clearSky(double x, double y) const;

 private:
  void buildLake();
  void buildTrees();
  void buildClouds();
  void buildHouses();
  void buildStars();

  const Scene& m_scene;
  std::vector<Pt> m_lake;
  std::vector<Crown> m_crowns;
  std::vector<Crown> m_sideCrowns;
  std::vector<House> m_houses;
  std::vector<StarCandidate> m_stars;
  std::vector<Cloud> m_clouds;
};

}  // namespace lanternby::assets
