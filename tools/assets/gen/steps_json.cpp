// json <out-dir> <chosen.txt> [plate-sha256]: writes every data file of the
// room from the scene description, and the lake's provenance record.
#include "landscape.h"
#include "painter.h"
#include "scene.h"
#include "steps_common.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace lanternby::assets {

namespace {

std::string number(double v) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buffer, result.ptr);
}

// Plate coordinates are written with four decimals (a quarter pixel).
std::string coord(double v) { return number(std::round(v * 10000) / 10000); }

// Escapes quotes and backslashes only; callers pass text without line breaks or other control
// characters, which a JSON string cannot hold raw.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A small pretty-printer: objects one member per line, short lists inline.
class Writer {
 public:
  // The key is for a container inside an object; leave it empty inside a list. At the root it is
  // ignored.
  Writer& open(const std::string& key = "") { return begin(key, "{"); }
  Writer& list(const std::string& key = "") { return begin(key, "["); }
  // Closes the innermost container, so calls must pair with open and list in reverse order, and at
  // least one must still be open.
  Writer& close() {
    bool object = m_stack.back() == '{';
    m_stack.pop_back();
    m_first.pop_back();
    // The stack has already been popped, so the bracket lines up with the line that opened it.
    m_out += "\n" + indent() + (object ? "}" : "]");
    return *this;
  }
  // The value goes in as it stands and must already be valid JSON; use text for a plain string. An
  // empty key writes a bare list element.
  Writer& raw(const std::string& key, const std::string& value) {
    item();
    if (!key.empty()) m_out += quoted(key) + ": ";
    m_out += value;
    return *this;
  }
  Writer& text(const std::string& key, const std::string& value) { return raw(key, quoted(value)); }
  Writer& num(const std::string& key, double value) { return raw(key, number(value)); }

  // Closes nothing by itself: every container must have been closed before this call.
  std::string finish() { return m_out + "\n"; }

 private:
  // The root has no parent to separate it from, and item needs an entry in m_first, so the comma
  // and indent step runs only for nested containers.
  Writer& begin(const std::string& key, const char* bracket) {
    if (!m_stack.empty()) {
      item();
      if (!key.empty()) m_out += quoted(key) + ": ";
    }
    m_out += bracket;
    m_stack.push_back(bracket[0]);
    m_first.push_back(true);
    return *this;
  }
  // Puts the comma before each member except the first, so nobody has to know which one is last:
  // three members a, b, c get separators before b and c only.
  void item() {
    if (!m_first.back()) m_out += ",";
    m_first.back() = false;
    m_out += "\n" + indent();
  }
  std::string indent() const { return std::string(m_stack.size() * 2, ' '); }

  std::string m_out;
  // The opening bracket of each container still open, outermost first; its length is the nesting
  // depth.
  std::string m_stack;
  // Runs parallel to m_stack: true until that container receives its first member. Both must be
  // pushed and popped together.
  std::vector<bool> m_first;
};

// Items are joined unquoted, so each must already be JSON, such as the result of number or coord.
std::string inlineList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// Missing parent directories are created and an existing file is replaced. A file that cannot be
// opened gives false, but a directory that cannot be created throws.
bool save(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// Prefix of the asset paths written into the data. It mirrors the directory jsonStep saves the
// room's files in, so the two must change together.
const std::string kRoot = "/rooms/reading-room";

// All three places carry the same roomId, so one set of room files serves them all.
std::string places() {
  Writer w;
  w.open().num("overflowAt", 0.9).list("places");
  for (auto [id, name] : {std::pair{"reading-room", "Quiet Vale"},
                          {"reading-room-2", "Quiet Vale II"},
                          {"reading-room-3", "Quiet Vale III"}})
    w.raw("", "{ \"id\": " + quoted(id) + ", \"roomId\": \"reading-room\", \"name\": " + quoted(name) + " }");
  return w.close().close().finish();
}

std::string manifest(const Scene& s) {
  Writer w;
  w.open()
      .text("id", "reading-room")
      .text("name", "Quiet Vale")
      .text("plate", kRoot + "/plate.png")
      .raw("plateSize", "{ \"w\": " + number(s.width) + ", \"h\": " + number(s.height) + " }")
      .text("environment", kRoot + "/environment.json")
      .text("immersive", kRoot + "/immersive.json")
      .text("depth", kRoot + "/depth-dolly.png")
      .raw("vanish", "{ \"x\": " + number(s.vanishX) + ", \"y\": " + number(s.vanishY) + " }")
      .raw("music", "{ \"src\": \"" + kRoot + "/audio/dusk-harp-loop.mp3\", \"defaultVolume\": 0.32 }")
      .text("avatarFilter", "saturate(0.88) sepia(0.16) hue-rotate(-8deg) brightness(0.97) contrast(1.02)");
  return w.close().finish();
}

// A manifest with only an id, a name and the plate size; it names no plate, environment or music.
std::string unopened(const Scene& s, const char* id, const char* name) {
  Writer w;
  w.open()
      .text("id", id)
      .text("name", name)
      .raw("plateSize", "{ \"w\": " + number(s.width) + ", \"h\": " + number(s.height) + " }");
  return w.close().finish();
}

// Positions are rounded by coord, while scale and z keep full precision.
std::string seats(const Scene& s) {
  Writer w;
  w.open()
      .text("room", "reading-room")
      .text("note",
            "Seat centres in plate coordinates of the 2560 x 1600 plate; the disc diameter is 100 plate px x scale. "
            "Painted chairs, armchairs, nook, couch and desks sit under these discs.")
      .list("seats");
  for (auto& seat : s.seats) {
    w.raw("", "{ \"id\": " + quoted(seat.id) + ", \"x\": " + coord(seat.x) + ", \"y\": " + coord(seat.y) +
                  ", \"scale\": " + number(seat.scale) + ", \"z\": " + number(seat.z) +
                  ", \"glyphSide\": \"right\", \"cardSide\": " + quoted(seat.cardSide) +
                  ", \"kind\": " + quoted(seat.kind) + " }");
  }
  return w.close().close().finish();
}

// Describes two water layers over the same rectangle. They share source, mask and rect, so those
// must stay identical in both. The rectangle uses number rather than coord: on a 2560 px wide
// plate, pixel 1 is 0.000390625, which coord would turn into 0.0004, or 1.024 px.
std::string environment(const Scene& s) {
  auto& r = s.lake;
  // Exact: the rectangle must map back onto whole plate pixels.
  std::string rect = inlineList({number(double(r.x0) / s.width), number(double(r.y0) / s.height),
                                 number(double(r.x1) / s.width), number(double(r.y1) / s.height)});
  const std::string lake = kRoot + "/environment/lake";
  Writer w;
  w.open().num("version", 1).text("room", "reading-room").num("fps", 20).num("backgroundFps", 8).list("layers");
  w.open()
      .text("id", "distant-lake-video")
      .text("kind", "waterVideo")
      .num("z", 20)
      .text("source", lake + "/source.png")
      .text("mask", lake + "/mask.png")
      .raw("rect", rect)
      .text("motion", lake + "/water-loop.mp4")
      .num("playbackRate", s.waterPlaybackRate)
      .num("strength", 1)
      .close();
  // Its z is 0.01 above the video layer's, which gives the two a fixed order at the same depth.
  w.open()
      .text("id", "distant-lake-fallback")
      .text("kind", "waterShimmer")
      .num("z", 20.01)
      .text("source", lake + "/source.png")
      .text("mask", lake + "/mask.png")
      .raw("rect", rect)
      .text("noise", lake + "/noise.png")
      .raw("sourceSize", "{ \"w\": " + number(r.width()) + ", \"h\": " + number(r.height()) + " }")
      .raw("patternSizePx", "[96, 9]")
      .raw("flowA", "[0.31, 0.43]")
      .raw("flowB", "[-0.17, 0.72]")
      .raw("displacePx", "[0.16, 1.2]")
      .num("shimmer", 0.083)
      .num("glint", 0.028)
      .num("seed", 0.61)
      .close();
  return w.close().close().finish();
}

// The ambient layer draws each point as a small square whose top-left corner
// is the point; the points are placed so that square centres on the painted
// light at a typical window (plate drawn at 0.5625 logical px per plate px).
constexpr double kReferenceScale = 0.5625;
constexpr double kVillageSquare = 1.7, kStarSquare = 1.2;

// The chosen points are indices, not positions. They are used directly as subscripts, so they must
// come from chooseStep run over the same scene.
std::string anima(const Scene& s, const Landscape& land, const ChosenPoints& chosen) {
  Writer w;
  w.open()
      .text("room", "reading-room")
      .text(
          "note",
          "Lights sit on the painted lamps, lanterns and candle. Village lights and stars are the painted windows and "
          "stars of the plate, generated with it; each point is where the ambient layer's square starts so that it "
          "centres on its painted light. Sky strips are the panes between the mullions.")
      .list("lights");
  for (auto& light : s.lights) {
    w.raw("", "{ \"id\": " + quoted(light.id) + ", \"x\": " + coord(light.x) + ", \"y\": " + coord(light.y) +
                  ", \"r\": " + number(light.r) + ", \"period\": " + number(light.period) +
                  ", \"kind\": " + quoted(light.kind) + " }");
  }
  w.close();

  // Flattens the windows in the order in which chooseStep counts them, including the ones it
  // rejected. If the first house has three windows, they are 0 to 2 and index 4 is the second
  // window of the second house. Another loop order would light the wrong windows.
  std::vector<Pt> windows;
  for (auto& house : land.houses())
    for (auto& p : house.windows) windows.push_back(p);
  w.open("field").list("village");
  // Half a square, converted from logical to plate pixels: 1.7 / 2 / 0.5625 is about 1.51 for a
  // window and 1.2 / 2 / 0.5625 about 1.07 for a star. A window at x = 1000 on a 2560 px plate
  // therefore starts at 998.49 px and is written as 0.39.
  double villageShift = kVillageSquare / 2 / kReferenceScale, starShift = kStarSquare / 2 / kReferenceScale;
  for (int index : chosen.village) {
    auto& p = windows[size_t(index)];
    w.raw("", inlineList({coord((p.x - villageShift) / s.width), coord((p.y - villageShift) / s.height)}));
  }
  w.close().list("stars");
  for (int index : chosen.stars) {
    auto& star = land.stars()[size_t(index)];
    w.raw("", inlineList({coord((star.x - starShift) / s.width), coord((star.y - starShift) / s.height)}));
  }
  // The first close ends the stars list, the second the field object.
  w.close().close();

  w.open("sky").list("strips");
  // Panes are held in plate pixels and become fractions of the width. The cast keeps the division
  // fractional: between whole numbers, 640 / 2560 would give 0 instead of 0.25.
  for (auto& pane : s.panes)
    w.raw("", inlineList({coord(double(pane.first) / s.width), coord(double(pane.second) / s.width)}));
  w.close()
      .raw("top", coord(double(s.paneTop) / s.height))
      .raw("featherFrom", coord(double(s.featherFrom) / s.height))
      .raw("bottom", coord(double(s.paneBottom) / s.height))
      .num("driftPx", s.driftPx)
      .num("periodSec", s.driftPeriodSec)
      .text("source", kRoot + "/plate-sky.png")
      .raw("sourceH", coord(double(s.skyHeight) / s.height))
      .close();
  w.list("foliage");
  // Foliage corners are written without dividing by the plate size, so unlike the panes they must
  // already be fractions.
  for (auto& f : s.foliage) w.raw("", inlineList({coord(f.x0), coord(f.y0), coord(f.x1), coord(f.y1)}));
  w.close();
  return w.close().finish();
}

// The order is x, y, width, height, whereas the lake's rect in environment lists two opposite
// corners.
std::string rectList(const ScreenRect& r) { return inlineList({number(r.x), number(r.y), number(r.w), number(r.h)}); }

// screenCanvas is also the area composeStep widens by 24 px to cut the foreground picture, so
// after changing it both steps must run again.
std::string immersive(const Scene& s) {
  Writer w;
  w.open().num("version", 1).text("room", "reading-room");
  w.open("rig")
      .text("frameMaterialHorizontal", kRoot + "/immersive/materials/quiet-vale-smoked-walnut-horizontal.webp")
      .text("frameMaterialVertical", kRoot + "/immersive/materials/quiet-vale-smoked-walnut-vertical.webp")
      .text("rearWallForeground", kRoot + "/immersive/rig/rear-wall-foreground.png")
      .raw("screen", rectList(s.screen))
      .raw("screenHome", rectList(s.screenHome))
      .raw("screenCanvas", rectList(s.screenCanvas))
      .num("screenLowline", s.screenLowline)
      .close();
  w.open("featuredVideo")
      .text("title", "Forest Rain")
      .text("youtubeVideoId", "SnUBb-FAlCY")
      .raw("tint", "[0.42, 0.72, 0.56]")
      .close();
  return w.close().finish();
}

// The digest is recorded as given and is not compared with the plate. The crop is in whole plate
// pixels, as x, y, width, height.
std::string provenance(const Scene& s, const std::string& plateDigest) {
  auto& r = s.lake;
  // Length at normal speed; the playback rate divides it further down. As an example, 100 frames
  // at 25 fps last 4 s, and at a rate of 0.8 one loop takes 5 s.
  double loopSeconds = double(s.waterFrames) / s.waterFps;
  Writer w;
  w.open()
      .text("note", "Authoring record of the lake files; the program never reads it.")
      .open("source")
      .text("plate", kRoot + "/plate.png")
      .text("sha256", plateDigest)
      .raw("cropPx", inlineList({number(r.x0), number(r.y0), number(r.width()), number(r.height())}))
      .close()
      .open("mask")
      .text("method",
            "Generated with the plate: the lake is one shape of the scene description, rendered alone; everything "
            "painted over it (hills, shore, the mullion at 1284..1300) is subtracted. No colour segmentation is used.")
      .num("coverageFeatherPx", s.coverageFeatherPx)
      .num("shoreGuardPx", s.shoreGuardPx)
      .num("motionFeatherPx", s.motionFeatherPx)
      .text("channels", "R coverage, G motion weight, B unused, A opaque")
      .close()
      .open("video")
      .raw("size", inlineList({number(r.width()), number(r.height())}))
      .num("fps", s.waterFps)
      .num("frames", s.waterFrames)
      .raw("seconds", number(std::round(loopSeconds * 1000) / 1000))
      .num("builtForPlaybackRate", s.waterPlaybackRate)
      .raw("secondsPerLoopAtThatRate", number(std::round(loopSeconds / s.waterPlaybackRate * 1000) / 1000))
      .text("loop",
            "Every wave advances a whole number of cycles over the 100 frames, so frame 100 is frame 0 and the wrap "
            "is seamless without blending.")
      .text("encoding", "H.264 High, all-intra (one key frame per frame), yuv420p, BT.709, +faststart, no audio")
      .close();
  return w.close().finish();
}

}  // namespace

// Appends to the lists in file order and does not clear them first. On false, entries read before
// the bad one remain, so the caller should discard the result.
bool readChosen(const std::string& path, ChosenPoints& out) {
  std::ifstream in(path);
  std::string kind;
  int index;
  while (in >> kind >> index) {
    if (kind == "village")
      out.village.push_back(index);
    else if (kind == "star")
      out.stars.push_back(index);
    else
      return false;
  }
  // The loop ends on any failed read, and only running out of input counts as success. A file that
  // would not open, or a word where an index belongs, stops it without reaching the end. An empty
  // file passes with no points, so callers that need points must count them.
  return in.eof();
}

int jsonStep(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  const Scene& s = quietVale();
  Landscape land(s);
  ChosenPoints chosen;
  // Counting catches an empty or shortened file that readChosen accepts.
  if (!readChosen(args[1], chosen) || int(chosen.village.size()) != s.villageCount ||
      int(chosen.stars.size()) != s.starCount) {
    std::fprintf(stderr, "json: %s does not hold the chosen points\n", args[1].c_str());
    return 1;
  }
  std::filesystem::path out = args[0];
  std::filesystem::path room = out / "rooms/reading-room";
  // Saving stops at the first failure, and files already written stay in place.
  bool ok = save(out / "places.json", places()) && save(room / "room.json", manifest(s)) &&
            save(room / "seats.json", seats(s)) && save(room / "environment.json", environment(s)) &&
            save(room / "anima.json", anima(s, land, chosen)) && save(room / "immersive.json", immersive(s)) &&
            save(out / "rooms/first-light/room.json", unopened(s, "first-light", "First light")) &&
            save(out / "rooms/the-long-room/room.json", unopened(s, "the-long-room", "Late"));
  // The provenance record is written only when a digest was passed and every other file was saved.
  if (ok && args.size() > 2) ok = save(room / "environment/lake/provenance.json", provenance(s, args[2]));
  return ok ? 0 : 1;
}

}  // namespace lanternby::assets
