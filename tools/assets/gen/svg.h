// An SVG document written in several passes from one set of drawing calls.
// The painter describes the room once; the pass decides what each call
// becomes: a coloured shape, its depth grey, a coverage shape, or nothing.
#pragma once

#include <string>
#include <vector>

namespace lanternby::assets {

enum class Pass {
  Outside,     // sky and landscape beyond the glass, opaque
  Inside,      // window wall and room, transparent where the glass is
  Depth,       // every shape in its depth grey (red channel = nearness)
  Foreground,  // coverage of what stands in front of the rear wall
  LakeShape,   // open water white, everything painted over it black
};

enum class Role {
  Sky,        // outside, far
  Land,       // outside, over the water once the lake is drawn
  Lake,       // the open water
  Wall,       // the window wall, side walls, floor: behind or part of the rear wall
  Furniture,  // stands in front of the rear wall
  Light,      // painted light and haze: colour only, no depth, no coverage
};

std::string fmt(double v);
std::string hexGrey(double v01);

struct Stop {
  double offset;
  std::string colour;
  double opacity = 1;
};

class Svg {
 public:
  Svg(Pass pass, int width, int height);

  Pass pass() const { return m_pass; }

  // Definitions; each returns "url(#id)".
  std::string linear(double x1, double y1, double x2, double y2, const std::vector<Stop>&);
  std::string radial(double cx, double cy, double r, const std::vector<Stop>&, double fx = -1, double fy = -1);
  std::string radialEllipse(double cx, double cy, double rx, double ry, const std::vector<Stop>&);
  // The filter region defaults to the whole plate; a smaller one renders much faster.
  std::string filter(const std::string& primitives, double x = -64, double y = -64, double w = -1, double h = -1);
  std::string rawDef(const std::string& idPrefix, const std::string& bodyWithIdPlaceholder);

  // Depth fills: a flat grey, or a vertical ramp.
  std::string depthFlat(double d) const { return hexGrey(d); }
  std::string depthRamp(double y0, double d0, double y1, double d1);

  // One shape: `geometry` is an element without fill, e.g. `path d="…"`.
  // `paint` is a fill value; `extra` further attributes for the coloured form.
  void shape(Role, const std::string& geometry, const std::string& paint, const std::string& depthFill,
             const std::string& extra = "");

  // Groups. A filter applies in every pass that draws colour or coverage;
  // the depth pass never filters (it is grown and softened afterwards).
  void open(const std::string& attributes = "", const std::string& filterUrl = "");
  void close();

  // Raw content, written in the colour passes only (Outside or Inside by role).
  void raw(Role, const std::string& content);

  std::string document() const;

 private:
  bool draws(Role) const;
  std::string id(const std::string& prefix);

  Pass m_pass;
  int m_width, m_height;
  int m_next = 0;
  std::string m_defs;
  std::string m_body;
  std::vector<bool> m_groupWritten;
};

}  // namespace lanternby::assets
