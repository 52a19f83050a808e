/*
 * Builds an SVG document as two growing strings, definitions and body, which are joined only when
 * document() is called. Gradients, filters and raw definitions append to the first and hand back
 * the name a later shape or group refers to. Shapes, groups and raw content append to the body in
 * call order, which is also paint order. The pass fixed at construction decides which roles are
 * drawn and in what colours, while definitions and their ids are made alike in every pass.
 */
#include "svg.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lanternby::assets {

std::string fmt(double v) {
  double rounded = std::round(v * 100.0) / 100.0;
  // Minus zero compares equal to zero, so -0.004, which rounds to -0, is written as "0".
  if (rounded == 0) rounded = 0;  // no "-0"
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
  // to_chars writes no terminating null, so the end of the text has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

std::string hexGrey(double v01) {
  // Out-of-range values are clamped first, which keeps each channel at two hex digits: 0.5 gives
  // 127.5, rounds to 128 and becomes "#808080".
  int g = int(std::lround(std::fmin(1.0, std::fmax(0.0, v01)) * 255.0));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", g, g, g);
  return buffer;
}

Svg::Svg(Pass pass, int width, int height) : m_pass(pass), m_width(width), m_height(height) {}

// One counter serves all prefixes (l0, r1, f2), so ids stay unique within a document.
std::string Svg::id(const std::string& prefix) { return prefix + std::to_string(m_next++); }

static std::string stops(const std::vector<Stop>& list) {
  std::string out;
  for (auto& stop : list) {
    out += "<stop offset=\"" + fmt(stop.offset) + "\" stop-color=\"" + stop.colour + "\"";
    if (stop.opacity < 1) out += " stop-opacity=\"" + fmt(stop.opacity) + "\"";
    out += "/>";
  }
  return out;
}

std::string Svg::linear(double x1, double y1, double x2, double y2, const std::vector<Stop>& list) {
  auto name = id("l");
  // userSpaceOnUse ties the gradient to drawing coordinates instead of each shape's bounding box,
  // so shapes sharing it line up.
  m_defs += "<linearGradient id=\"" + name + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + fmt(x1) + "\" y1=\"" +
            fmt(y1) + "\" x2=\"" + fmt(x2) + "\" y2=\"" + fmt(y2) + "\">" + stops(list) + "</linearGradient>\n";
  return "url(#" + name + ")";
}

std::string Svg::radial(double cx, double cy, double r, const std::vector<Stop>& list, double fx, double fy) {
  auto name = id("r");
  m_defs += "<radialGradient id=\"" + name + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + fmt(cx) + "\" cy=\"" +
            fmt(cy) + "\" r=\"" + fmt(r) + "\"";
  // A negative fx means no focus was given; fy is then ignored too.
  if (fx >= 0) m_defs += " fx=\"" + fmt(fx) + "\" fy=\"" + fmt(fy) + "\"";
  m_defs += ">" + stops(list) + "</radialGradient>\n";
  return "url(#" + name + ")";
}

std::string Svg::radialEllipse(double cx, double cy, double rx, double ry, const std::vector<Stop>& list) {
  auto name = id("e");
  // A circle of radius rx at the origin is squashed vertically, then moved to the centre: rx 200
  // and ry 50 give a scale of 0.25. The scale is written with six decimals because fmt would round
  // a small ratio too coarsely. rx must not be zero.
  double sy = ry / rx;
  m_defs += "<radialGradient id=\"" + name + "\" gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"" + fmt(rx) +
            "\" gradientTransform=\"translate(" + fmt(cx) + " " + fmt(cy) + ") scale(1 " + std::to_string(sy) + ")\">" +
            stops(list) + "</radialGradient>\n";
  return "url(#" + name + ")";
}

std::string Svg::filter(const std::string& primitives, double x, double y, double w, double h) {
  auto name = id("f");
  // With the default origin of -64, the extra 128 leaves a margin of 64 on both sides.
  if (w < 0) w = m_width + 128;
  if (h < 0) h = m_height + 128;
  m_defs += "<filter id=\"" + name + "\" filterUnits=\"userSpaceOnUse\" x=\"" + fmt(x) + "\" y=\"" + fmt(y) +
            "\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) + "\" color-interpolation-filters=\"sRGB\">" + primitives +
            "</filter>\n";
  return "url(#" + name + ")";
}

std::string Svg::rawDef(const std::string& idPrefix, const std::string& body) {
  auto name = id(idPrefix);
  std::string text = body;
  for (size_t at = text.find("{ID}"); at != std::string::npos; at = text.find("{ID}")) text.replace(at, 4, name);
  m_defs += text + "\n";
  return name;
}

std::string Svg::depthRamp(double y0, double d0, double y1, double d1) {
  // Equal x values make the ramp vertical; above y0 and below y1 the end greys simply continue.
  return linear(0, y0, 0, y1, {{0, hexGrey(d0)}, {1, hexGrey(d1)}});
}

bool Svg::draws(Role role) const {
  switch (m_pass) {
    case Pass::Outside:
      return role == Role::Sky || role == Role::Land || role == Role::Lake;
    case Pass::Inside:
      return role == Role::Wall || role == Role::Furniture || role == Role::Light;
    case Pass::Depth:
      return role != Role::Light;
    case Pass::Foreground:
      return role == Role::Furniture;
    case Pass::LakeShape:
      return role == Role::Land || role == Role::Lake;
  }
  return false;
}

void Svg::shape(Role role, const std::string& geometry, const std::string& paint, const std::string& depthFill,
                const std::string& extra) {
  if (!draws(role)) return;
  std::string fill;
  switch (m_pass) {
    case Pass::Outside:
    case Pass::Inside:
      fill = "fill=\"" + paint + "\"" + (extra.empty() ? "" : " " + extra);
      break;
    case Pass::Depth:
      fill = "fill=\"" + depthFill + "\"";
      break;
    case Pass::Foreground:
      fill = "fill=\"#ffffff\"";
      break;
    case Pass::LakeShape:
      fill = role == Role::Lake ? "fill=\"#ffffff\"" : "fill=\"#000000\"";
      break;
  }
  // Strokes in `extra` matter for coverage too: keep them, recoloured.
  if ((m_pass == Pass::Foreground || m_pass == Pass::LakeShape || m_pass == Pass::Depth) &&
      extra.find("stroke=") != std::string::npos) {
    std::string colour = m_pass == Pass::Depth        ? depthFill
                         : m_pass == Pass::Foreground ? "#ffffff"
                         : role == Role::Lake         ? "#ffffff"
                                                      : "#000000";
    std::string stroked = extra;
    size_t at = stroked.find("stroke=\"");
    size_t end = stroked.find('"', at + 8);
    // Only the colour value is swapped, so widths and caps in `extra` survive: stroke="#a05"
    // stroke-width="3" with a depth fill of #404040 becomes stroke="#404040" stroke-width="3".
    stroked.replace(at, end - at + 1, "stroke=\"" + colour + "\"");
    // An outline without a fill must stay unfilled here, or a thin line would cover the whole area
    // it encloses.
    if (paint == "none")
      fill = "fill=\"none\" " + stroked;
    else
      fill += " " + stroked;
  }
  m_body += "<" + geometry + " " + fill + "/>\n";
}

void Svg::open(const std::string& attributes, const std::string& filterUrl) {
  std::string attrs = attributes;
  bool colourPass = m_pass != Pass::Depth;
  if (!filterUrl.empty() && colourPass) attrs += " filter=\"" + filterUrl + "\"";
  if (m_pass != Pass::Outside && m_pass != Pass::Inside) {
    // Opacity and blending belong to colour; coverage and depth stay solid.
    for (const char* key : {"opacity=\"", "style=\""}) {
      size_t at = attrs.find(key);
      if (at != std::string::npos) {
        size_t end = attrs.find('"', at + std::string(key).size());
        attrs.erase(at, end - at + 1);
      }
    }
  }
  m_body += "<g " + attrs + ">\n";
  // The group is written whatever the pass draws, so the tags balance; each open() needs exactly
  // one close() before document().
  m_groupWritten.push_back(true);
}

void Svg::close() {
  m_body += "</g>\n";
  m_groupWritten.pop_back();
}

void Svg::raw(Role role, const std::string& content) {
  if (m_pass == Pass::Outside || m_pass == Pass::Inside) {
    if (draws(role)) m_body += content + "\n";
  }
}

std::string Svg::document() const {
  std::string background;
  // Black is the farthest depth and also means "no water", so untouched areas need it in these two
  // passes; the others stay transparent.
  if (m_pass == Pass::Depth || m_pass == Pass::LakeShape)
    background = "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(m_width) + "\" height=\"" +
                 std::to_string(m_height) + "\" fill=\"#000000\"/>\n";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(m_width) + "\" height=\"" +
         std::to_string(m_height) + "\" viewBox=\"0 0 " + std::to_string(m_width) + " " + std::to_string(m_height) +
         "\">\n<defs>\n" + m_defs + "</defs>\n" + background + m_body + "</svg>\n";
}

}  // namespace lanternby::assets
