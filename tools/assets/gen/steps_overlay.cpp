// overlay <data-dir> > overlay.svg: the room's data files drawn over a
// transparent plate-sized canvas, for the contact sheet: seat discs with
// their ids, lamp glows, the lake rectangle, panes, foliage, the screen rig
// and every village light and star. Reads the committed JSON, not the scene,
// so the sheet shows what the interface will place.
#include "steps_common.h"
#include "svg.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace lanternby::assets {

int overlayStep(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  auto load = [&](const std::string& file) {
    std::ifstream in(args[0] + "/rooms/reading-room/" + file);
    return nlohmann::json::parse(in, nullptr, false);
  };
  auto seats = load("seats.json"), anima = load("anima.json"), environment = load("environment.json"),
       immersive = load("immersive.json");
  if (seats.is_discarded() || anima.is_discarded() || environment.is_discarded() || immersive.is_discarded()) {
    std::fprintf(stderr, "overlay: cannot read the room's data files\n");
    return 1;
  }
  const double W = 2560, H = 1600;
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2560\" height=\"1600\" viewBox=\"0 0 2560 1600\" "
      "font-family=\"sans-serif\">\n";
  auto rectPx = [&](double x0, double y0, double x1, double y1, const char* colour, const char* dash, double width) {
    s += "<rect x=\"" + fmt(x0 * W) + "\" y=\"" + fmt(y0 * H) + "\" width=\"" + fmt((x1 - x0) * W) + "\" height=\"" +
         fmt((y1 - y0) * H) + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + fmt(width) +
         "\" stroke-dasharray=\"" + dash + "\"/>\n";
  };
  // Panes and the sky band.
  auto& sky = anima["sky"];
  for (auto& strip : sky["strips"]) rectPx(strip[0], sky["top"], strip[1], sky["bottom"], "#6ad0ff", "10 6", 2);
  for (auto& strip : sky["strips"])
    s += "<line x1=\"" + fmt(strip[0].get<double>() * W) + "\" x2=\"" + fmt(strip[1].get<double>() * W) + "\" y1=\"" +
         fmt(sky["featherFrom"].get<double>() * H) + "\" y2=\"" + fmt(sky["featherFrom"].get<double>() * H) +
         "\" stroke=\"#6ad0ff\" stroke-width=\"1\" stroke-dasharray=\"3 5\"/>\n";
  for (auto& f : anima["foliage"]) rectPx(f[0], f[1], f[2], f[3], "#7cff8a", "4 6", 2);
  // Lake.
  auto& rect = environment["layers"][0]["rect"];
  rectPx(rect[0], rect[1], rect[2], rect[3], "#00ffd0", "", 3);
  // Screen rig: canvas, full screen, home, low line.
  auto& rig = immersive["rig"];
  auto rigRect = [&](const nlohmann::json& r, const char* colour, const char* dash) {
    rectPx(r[0], r[1], r[0].get<double>() + r[2].get<double>(), r[1].get<double>() + r[3].get<double>(), colour, dash,
           3);
  };
  rigRect(rig["screenCanvas"], "#ff5ad8", "16 8");
  rigRect(rig["screen"], "#ff5ad8", "");
  rigRect(rig["screenHome"], "#ffd25a", "6 6");
  s += "<line x1=\"0\" x2=\"2560\" y1=\"" + fmt(rig["screenLowline"].get<double>() * H) + "\" y2=\"" +
       fmt(rig["screenLowline"].get<double>() * H) +
       "\" stroke=\"#ff5ad8\" stroke-width=\"1.5\" stroke-dasharray=\"2 6\"/>\n";
  // Points: village lights and stars as small rings.
  for (auto& p : anima["field"]["village"])
    s += "<circle cx=\"" + fmt(p[0].get<double>() * W + 1.5) + "\" cy=\"" + fmt(p[1].get<double>() * H + 1.5) +
         "\" r=\"5\" fill=\"none\" stroke=\"#ff8a3a\" stroke-width=\"1.2\"/>\n";
  for (auto& p : anima["field"]["stars"])
    s += "<circle cx=\"" + fmt(p[0].get<double>() * W + 1) + "\" cy=\"" + fmt(p[1].get<double>() * H + 1) +
         "\" r=\"4\" fill=\"none\" stroke=\"#9ad0ff\" stroke-width=\"1\"/>\n";
  // Lights: glow radius and centre.
  for (auto& light : anima["lights"]) {
    double x = light["x"].get<double>() * W, y = light["y"].get<double>() * H, r = light["r"].get<double>() * W;
    s += "<circle cx=\"" + fmt(x) + "\" cy=\"" + fmt(y) + "\" r=\"" + fmt(r) +
         "\" fill=\"none\" stroke=\"#ffe14a\" stroke-width=\"2\" stroke-dasharray=\"8 6\"/>\n";
    s += "<path d=\"M" + fmt(x - 12) + " " + fmt(y) + "h24M" + fmt(x) + " " + fmt(y - 12) +
         "v24\" stroke=\"#ffe14a\" stroke-width=\"2.5\"/>\n";
    s += "<text x=\"" + fmt(x + 14) + "\" y=\"" + fmt(y - 14) +
         "\" font-size=\"20\" fill=\"#ffe14a\" stroke=\"#000\" stroke-width=\"3\" paint-order=\"stroke\">" +
         light["id"].get<std::string>() + "</text>\n";
  }
  // Seats: the disc each portrait fills, and its id.
  for (auto& seat : seats["seats"]) {
    double x = seat["x"].get<double>() * W, y = seat["y"].get<double>() * H, r = 50 * seat["scale"].get<double>();
    s += "<circle cx=\"" + fmt(x) + "\" cy=\"" + fmt(y) + "\" r=\"" + fmt(r) +
         "\" fill=\"#ffffff\" fill-opacity=\"0.18\" stroke=\"#ffffff\" stroke-width=\"3\"/>\n";
    s += "<text x=\"" + fmt(x) + "\" y=\"" + fmt(y + 9) +
         "\" font-size=\"26\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#fff\" stroke=\"#000\" "
         "stroke-width=\"4\" paint-order=\"stroke\">" +
         seat["id"].get<std::string>() + " z" + std::to_string(seat["z"].get<int>()) + "</text>\n";
  }
  s += "</svg>\n";
  std::fputs(s.c_str(), stdout);
  return 0;
}

}  // namespace lanternby::assets
