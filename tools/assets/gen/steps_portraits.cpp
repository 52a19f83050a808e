// portrait <name> > out.svg: the onboarding people (Linden, Heron, Quill the
// dog, Birch) and the preview avatars, as warm, lamplit illustrations.
// icon <size> > out.svg: the application icon, the brand mark's arches.
// icns <out.icns> <png16> <png32> <png64> <png128> <png256> <png512> <png1024>
#include "geometry.h"
#include "random.h"
#include "steps_common.h"
#include "svg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lanternby::assets {

namespace {

// Draws people, a dog and the application icon as SVG text on standard output, and packs finished
// PNG files into one ICNS file. A portrait name picks a static Person record, which personSvg
// turns into layered shapes; the dog has its own drawing with no record behind it. Later shapes
// cover earlier ones, so the order of the appended strings is the stacking order from back to
// front. Shapes are placed on a canvas of 100 units, so the requested size changes only the pixel
// dimensions, apart from the icon's line width. The steps return 2 for bad arguments and 1 when a
// file fails.
struct Person {
  const char* backdrop;  // wall colour behind
  const char* skin;
  // The dark end of the face gradient, and also the flat colour of the ears, neck and nose line,
  // so a change here shows in all of them.
  const char* skinShade;
  const char* hair;
  const char* clothes;
  const char* clothesShade;
  // Picks a case in personSvg's switch. Style 1 also adds a layer behind the shoulders and style 4
  // also changes the mouth; a value outside 0 to 4 matches no case and leaves the head without
  // hair.
  int hairStyle;  // 0 short, 1 long, 2 bun, 3 curly, 4 cropped with beard
  bool glasses;
  bool eyesClosed;  // reading, calm
  bool painterly;   // stronger brush texture
};

// The viewBox stays at 100 units whatever the size, so callers can write fixed coordinates. It
// leaves the svg element open, and each caller must append the closing tag.
std::string header(int size) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
         std::to_string(size) + "\" viewBox=\"0 0 100 100\">\n";
}

// The seed feeds both the brush filter's noise and the loose backdrop strokes, so the same person,
// size and seed repeat the same picture.
std::string personSvg(const Person& p, int size, uint32_t seed) {
  std::string s = header(size);
  // The gradients use canvas coordinates rather than each shape's own box, so the light keeps its
  // place when a shape is edited. The displacement moves a pixel by at most half its scale: 1.6
  // units when painterly, 0.7 otherwise. The filter region reaches 10 units past the canvas to
  // leave room for that.
  s += "<defs>"
       "<radialGradient id=\"bg\" cx=\"28\" cy=\"18\" r=\"95\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" "
       "stop-color=\"#f3c37f\" stop-opacity=\"0.55\"/>"
       "<stop offset=\"0.45\" stop-color=\"" +
       std::string(p.backdrop) +
       "\"/><stop offset=\"1\" stop-color=\"#140d09\"/></radialGradient>"
       "<linearGradient id=\"skin\" x1=\"30\" y1=\"30\" x2=\"70\" y2=\"60\" gradientUnits=\"userSpaceOnUse\"><stop "
       "offset=\"0\" stop-color=\"" +
       p.skin + "\"/><stop offset=\"1\" stop-color=\"" + p.skinShade +
       "\"/></linearGradient>"
       "<linearGradient id=\"cloth\" x1=\"20\" y1=\"75\" x2=\"85\" y2=\"100\" gradientUnits=\"userSpaceOnUse\"><stop "
       "offset=\"0\" stop-color=\"" +
       p.clothes + "\"/><stop offset=\"1\" stop-color=\"" + p.clothesShade +
       "\"/></linearGradient>"
       "<radialGradient id=\"rim\" cx=\"20\" cy=\"30\" r=\"60\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" "
       "stop-color=\"#ffc982\" stop-opacity=\"0.45\"/><stop offset=\"1\" stop-color=\"#ffc982\" "
       "stop-opacity=\"0\"/></radialGradient>"
       "<filter id=\"brush\" x=\"-10\" y=\"-10\" width=\"120\" height=\"120\" "
       "filterUnits=\"userSpaceOnUse\"><feTurbulence type=\"fractalNoise\" baseFrequency=\"" +
       std::string(p.painterly ? "0.09" : "0.05") + "\" numOctaves=\"2\" seed=\"" + std::to_string(seed) +
       "\" result=\"n\"/><feDisplacementMap in=\"SourceGraphic\" in2=\"n\" scale=\"" + (p.painterly ? "3.2" : "1.4") +
       "\" xChannelSelector=\"R\" yChannelSelector=\"G\"/></filter>"
       "</defs>\n";
  s += "<rect width=\"100\" height=\"100\" fill=\"url(#bg)\"/>\n";
  if (p.painterly) {
    // Loose strokes across the backdrop, as in a study in oils.
    Random random(seed);
    // Position is drawn first because each stroke also turns about that same point, its unrotated
    // top left corner. Starting x at -10 lets strokes run in from the left edge.
    for (int i = 0; i < 40; ++i) {
      double x = random.range(-10, 100), y = random.range(0, 100);
      s += "<rect x=\"" + fmt(x) + "\" y=\"" + fmt(y) + "\" width=\"" + fmt(random.range(8, 26)) + "\" height=\"" +
           fmt(random.range(1.5, 4)) + "\" rx=\"1.5\" fill=\"" + (random.chance(0.5) ? "#e8a860" : "#2c5450") +
           "\" opacity=\"" + fmt(random.range(0.08, 0.22)) + "\" transform=\"rotate(" + fmt(random.range(-25, 25)) +
           " " + fmt(x) + " " + fmt(y) + ")\"/>\n";
    }
  }
  // Everything up to the closing tag of this group is roughened by the brush filter; the backdrop
  // before it is not. The shoulders run down to 102, so even a shift of 1.6 units keeps their
  // lower edge below the canvas, at 100.4 or more.
  s += "<g filter=\"url(#brush)\">\n";
  // Long hair falls behind the shoulders.
  if (p.hairStyle == 1)
    s += "<path d=\"M30 40 C28 60 26 78 30 90 L70 90 C74 78 72 60 70 40 Z\" fill=\"" + std::string(p.hair) + "\"/>\n";
  // Shoulders and neck.
  s += "<path d=\"M6 102 C8 86 18 78 34 76 L66 76 C82 78 92 86 94 102 Z\" fill=\"url(#cloth)\"/>\n";
  // The neck overlaps the clothes below and reaches up to 62, while the chin comes down to 67, so
  // the head drawn later hides the join.
  s += "<path d=\"M42 62 L58 62 L59 78 C54 82 46 82 41 78 Z\" fill=\"" + std::string(p.skinShade) + "\"/>\n";
  s += "<path d=\"M36 77 C42 84 58 84 64 77\" fill=\"none\" stroke=\"" + std::string(p.clothesShade) +
       "\" stroke-width=\"2.2\"/>\n";
  // Head and ears.
  s += "<ellipse cx=\"33.5\" cy=\"49\" rx=\"3.2\" ry=\"4.6\" fill=\"" + std::string(p.skinShade) + "\"/>\n";
  // The ears sit at 33.5 and 66.5, mirrored about 50. They come before the head, which spans 34 to
  // 66 and covers their inner halves.
  s += "<ellipse cx=\"66.5\" cy=\"49\" rx=\"3.2\" ry=\"4.6\" fill=\"" + std::string(p.skinShade) + "\"/>\n";
  s += "<path d=\"M34 44 C34 30 42 24 50 24 C58 24 66 30 66 44 C66 58 59 67 50 67 C41 67 34 58 34 44 Z\" "
       "fill=\"url(#skin)\"/>\n";
  // Hair on top.
  switch (p.hairStyle) {
    // Each crown is painted over the finished head, so its lower edge makes the hairline. The face
    // comes after the switch and stays on top of the hair.
    case 0:
      s += "<path d=\"M32 46 C30 30 40 20 51 20 C62 20 70 29 68 46 C66 38 62 32 56 31 C48 34 40 34 36 36 C34 39 33 42 "
           "32 46 Z\" fill=\"" +
           std::string(p.hair) + "\"/>\n";
      break;
    case 1:
      s += "<path d=\"M31 50 C29 30 40 20 50 20 C62 20 71 30 69 50 C66 40 60 33 50 31 C44 36 38 40 31 50 Z\" fill=\"" +
           std::string(p.hair) + "\"/>\n";
      break;
    case 2:
      // The bun goes first: it spans 11 to 27 in height, and the cap, whose top is at 23, then
      // covers its lower part.
      s += "<circle cx=\"50\" cy=\"19\" r=\"8\" fill=\"" + std::string(p.hair) + "\"/>\n";
      s += "<path d=\"M33 45 C31 30 40 23 50 23 C60 23 69 30 67 45 C64 36 58 30 50 30 C42 30 36 36 33 45 Z\" fill=\"" +
           std::string(p.hair) + "\"/>\n";
      break;
    case 3:
      // Thirteen overlapping curls follow the top half of an ellipse around (50, 40). Angles run
      // from 3.3 to 6.18 radians, where the sine is negative and so points up in SVG. The first
      // curl lands near (32.2, 37.3), the seventh near (50.5, 23) and the last near (67.9, 38.2).
      for (int i = 0; i < 13; ++i) {
        double a = 3.3 + i * 0.24;
        s += "<circle cx=\"" + fmt(50 + 18 * std::cos(a)) + "\" cy=\"" + fmt(40 + 17 * std::sin(a)) +
             "\" r=\"6.5\" fill=\"" + std::string(p.hair) + "\"/>\n";
      }
      break;
    case 4:
      s += "<path d=\"M33 43 C32 29 41 22 51 22 C61 22 69 29 67 43 C64 35 58 31 50 31 C43 31 37 35 33 43 Z\" fill=\"" +
           std::string(p.hair) + "\"/>\n";
      // The beard covers the lower face and would hide a mouth drawn before it, so the mouth waits
      // until after the switch.
      s += "<path d=\"M35 50 C36 64 43 70 50 70 C57 70 64 64 65 50 C62 58 57 60 50 60 C43 60 38 58 35 50 Z\" fill=\"" +
           std::string(p.hair) + "\" opacity=\"0.92\"/>\n";
      break;
  }
  // A calm face.
  std::string ink = "#2a1a12";
  // Closed lids are centred on x 44 and 56 like the open eyes, so the glasses fit either form. The
  // curve's control point at 50 makes the lid sag to 49 in the middle.
  if (p.eyesClosed) {
    s += "<path d=\"M41 48 Q44 50 47 48\" fill=\"none\" stroke=\"" + ink +
         "\" stroke-width=\"1.1\" stroke-linecap=\"round\"/>\n";
    s += "<path d=\"M53 48 Q56 50 59 48\" fill=\"none\" stroke=\"" + ink +
         "\" stroke-width=\"1.1\" stroke-linecap=\"round\"/>\n";
  } else {
    s += "<ellipse cx=\"44\" cy=\"48\" rx=\"1.6\" ry=\"1.9\" fill=\"" + ink +
         "\"/><ellipse cx=\"56\" cy=\"48\" rx=\"1.6\" ry=\"1.9\" fill=\"" + ink + "\"/>\n";
    s += "<circle cx=\"44.5\" cy=\"47.4\" r=\"0.5\" fill=\"#fff4e0\"/><circle cx=\"56.5\" cy=\"47.4\" r=\"0.5\" "
         "fill=\"#fff4e0\"/>\n";
  }
  s += "<path d=\"M40.5 43.5 Q44 42 47 43.3\" fill=\"none\" stroke=\"" + std::string(p.hair) +
       "\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>\n";
  s += "<path d=\"M53 43.3 Q56 42 59.5 43.5\" fill=\"none\" stroke=\"" + std::string(p.hair) +
       "\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>\n";
  s += "<path d=\"M50 50 Q48.6 55 50.6 56\" fill=\"none\" stroke=\"" + std::string(p.skinShade) +
       "\" stroke-width=\"1.1\" stroke-linecap=\"round\"/>\n";
  // With a beard the mouth sits lower and darker, on top of the hair shape.
  if (p.hairStyle != 4)
    s += "<path d=\"M46 60 Q50 62.5 54 60\" fill=\"none\" stroke=\"#8a3f34\" stroke-width=\"1.2\" "
         "stroke-linecap=\"round\"/>\n";
  else
    s += "<path d=\"M46.5 61.5 Q50 63 53.5 61.5\" fill=\"none\" stroke=\"#5a2a20\" stroke-width=\"1.1\" "
         "stroke-linecap=\"round\"/>\n";
  s += "<ellipse cx=\"41\" cy=\"55\" rx=\"3.2\" ry=\"2\" fill=\"#e0806a\" opacity=\"0.25\"/><ellipse cx=\"59\" "
       "cy=\"55\" rx=\"3.2\" ry=\"2\" fill=\"#e0806a\" opacity=\"0.25\"/>\n";
  if (p.glasses) {
    // The lenses share the eyes' centres. With a radius of 4.6 their inner edges fall at 44 + 4.6
    // = 48.6 and 56 - 4.6 = 51.4, which is where the bridge starts and ends; move or resize a lens
    // and the bridge and arms must follow.
    s += "<g fill=\"none\" stroke=\"#3a2616\" stroke-width=\"1\"><circle cx=\"44\" cy=\"48\" r=\"4.6\"/><circle "
         "cx=\"56\" cy=\"48\" r=\"4.6\"/>"
         "<path d=\"M48.6 48 L51.4 48 M39.4 47 L35 45.5 M60.6 47 L65 45.5\"/></g>\n";
  }
  // The group closes before the lamplight wash so that the wash is not displaced. It blends with
  // screen, which can only lighten what lies under it.
  s += "</g>\n";
  // Lamplight from the upper left.
  s += "<rect width=\"100\" height=\"100\" fill=\"url(#rim)\" style=\"mix-blend-mode:screen\"/>\n";
  return s + "</svg>\n";
}

// The filter seed is fixed, so the drawing depends on size alone. The glow is centred at x 72, to
// the right, where the people have theirs at 28.
std::string dogSvg(int size) {
  std::string s = header(size);
  s += "<defs><radialGradient id=\"bg\" cx=\"72\" cy=\"16\" r=\"100\" gradientUnits=\"userSpaceOnUse\"><stop "
       "offset=\"0\" stop-color=\"#f3c37f\" stop-opacity=\"0.5\"/>"
       "<stop offset=\"0.45\" stop-color=\"#3c5473\"/><stop offset=\"1\" stop-color=\"#121018\"/></radialGradient>"
       "<linearGradient id=\"fur\" x1=\"30\" y1=\"20\" x2=\"70\" y2=\"90\" gradientUnits=\"userSpaceOnUse\"><stop "
       "offset=\"0\" stop-color=\"#e2b06c\"/><stop offset=\"1\" stop-color=\"#a86a34\"/></linearGradient>"
       "<filter id=\"brush\" x=\"-10\" y=\"-10\" width=\"120\" height=\"120\" "
       "filterUnits=\"userSpaceOnUse\"><feTurbulence type=\"fractalNoise\" baseFrequency=\"0.06\" numOctaves=\"2\" "
       "seed=\"7\" result=\"n\"/>"
       "<feDisplacementMap in=\"SourceGraphic\" in2=\"n\" scale=\"1.8\" xChannelSelector=\"R\" "
       "yChannelSelector=\"G\"/></filter></defs>\n"
       "<rect width=\"100\" height=\"100\" fill=\"url(#bg)\"/>\n<g filter=\"url(#brush)\">\n"
       // Chest and a red scarf.
       "<path d=\"M14 102 C16 82 30 72 50 72 C70 72 84 82 86 102 Z\" fill=\"url(#fur)\"/>\n"
       "<path d=\"M32 74 C40 82 60 82 68 74 L70 80 C60 88 40 88 30 80 Z\" fill=\"#8a3a2c\"/>\n"
       // Floppy ears behind the head.
       "<path d=\"M30 30 C18 34 16 52 22 62 C27 66 32 60 34 50 Z\" fill=\"#9a5e2c\"/>\n"
       "<path d=\"M70 30 C82 34 84 52 78 62 C73 66 68 60 66 50 Z\" fill=\"#9a5e2c\"/>\n"
       // Head, muzzle, nose.
       "<path d=\"M30 40 C30 24 40 18 50 18 C60 18 70 24 70 40 C70 56 62 70 50 70 C38 70 30 56 30 40 Z\" "
       "fill=\"url(#fur)\"/>\n"
       "<ellipse cx=\"50\" cy=\"56\" rx=\"12\" ry=\"9.5\" fill=\"#f0d2a0\"/>\n"
       "<path d=\"M45 51 C45 48 55 48 55 51 C55 54 52 56 50 56 C48 56 45 54 45 51 Z\" fill=\"#2a1a14\"/>\n"
       "<path d=\"M50 56 L50 60 M50 60 Q46 63 43 61 M50 60 Q54 63 57 61\" fill=\"none\" stroke=\"#3a2418\" "
       "stroke-width=\"1\" stroke-linecap=\"round\"/>\n"
       "<ellipse cx=\"41\" cy=\"41\" rx=\"2.6\" ry=\"2.9\" fill=\"#22150f\"/><ellipse cx=\"59\" cy=\"41\" rx=\"2.6\" "
       "ry=\"2.9\" fill=\"#22150f\"/>\n"
       "<circle cx=\"41.8\" cy=\"40\" r=\"0.8\" fill=\"#fff4e0\"/><circle cx=\"59.8\" cy=\"40\" r=\"0.8\" "
       "fill=\"#fff4e0\"/>\n"
       "<path d=\"M37 36 Q41 34 44 36 M56 36 Q59 34 63 36\" fill=\"none\" stroke=\"#8a5226\" stroke-width=\"1.2\" "
       "stroke-linecap=\"round\"/>\n"
       "</g>\n</svg>\n";
  return s;
}

// Returns a reference to a static record, valid until the program ends. Callers must check found
// first, because an unknown name still returns linden, only to give the reference something to
// bind to.
const Person& personFor(const std::string& name, bool& found) {
  // The values follow Person's field order: six colours, then hair style, glasses, closed eyes and
  // painterly. Reordering the fields would silently change every record of the same types.
  static const Person linden{"#2f5d5b", "#f1cfa6", "#c99a72", "#1b1514", "#3e6b66", "#22403d", 1, true, false, true};
  static const Person heron{"#6d4636", "#f2c8a8", "#c89476", "#8a3a1e", "#4a5a34", "#2c361f", 4, false, true, false};
  static const Person birch{"#5a4470", "#e6b48c", "#b78462", "#4a2c1c", "#b0823a", "#6e4e1e", 2, false, false, false};
  static const Person avatars[] = {
      {"#2f5d5b", "#f0c8a0", "#c49470", "#2a1c14", "#6a3a48", "#3e2029", 0, false, false, false},
      {"#5a4470", "#c68a5e", "#9a6440", "#141010", "#2f5d5b", "#1b3836", 3, false, false, false},
      {"#6d4636", "#f4d2b4", "#cfa084", "#c89a5a", "#3c5473", "#222f42", 1, true, false, false},
      {"#3c5473", "#8a5a3a", "#64402a", "#1a1210", "#5c5330", "#36311c", 0, true, false, false},
      {"#5c5330", "#e8bc94", "#bc8c68", "#6a3a22", "#5a4470", "#352842", 2, false, true, false},
      {"#6a3a48", "#d8a070", "#aa7448", "#2a1e18", "#6d4636", "#42291f", 4, false, false, false},
      {"#2f5d5b", "#b47a50", "#885430", "#101010", "#a27b34", "#5e461c", 3, true, false, false},
      {"#3c5473", "#f6dcc4", "#d0a88c", "#9aa0a8", "#2f4a3f", "#1a2a24", 0, true, true, false},
  };
  // Set before the lookups so each match can return at once; only falling through them all clears
  // it.
  found = true;
  if (name == "linden-art") return linden;
  if (name == "heron") return heron;
  if (name == "birch") return birch;
  if (name.rfind("avatar-", 0) == 0) {
    // Skips the seven characters of the prefix. Names count from 1, so avatar-1 is entry 0 and
    // avatar-8 is entry 7. Text that is not a number gives 0 and is rejected below. A new avatar
    // needs the upper bound raised as well.
    int index = std::atoi(name.c_str() + 7);
    if (index >= 1 && index <= 8) return avatars[index - 1];
  }
  found = false;
  return linden;
}

}  // namespace

int portraitStep(const std::vector<std::string>& args) {
  // Takes the name and then the size in pixels.
  if (args.size() != 2) return 2;
  int size = std::atoi(args[1].c_str());
  // The dog is handled before the lookup because it has no Person record.
  if (args[0] == "quill-dog") {
    std::fputs(dogSvg(size).c_str(), stdout);
    return 0;
  }
  bool found = false;
  const Person& person = personFor(args[0], found);
  if (!found) {
    std::fprintf(stderr, "portrait: no one called %s\n", args[0].c_str());
    return 2;
  }
  // The seed comes from the name's length and first letter: heron gives 5 * 31 + 104 = 259. Names
  // avatar-1 to avatar-8 all give 8 * 31 + 97 = 345, so they share one brush pattern. An empty
  // name has already been refused, so the first letter exists.
  std::fputs(personSvg(person, size, uint32_t(args[0].size() * 31 + uint32_t(args[0][0]))).c_str(), stdout);
  return 0;
}

// The brand mark: two nested arches over a sill, in lamp amber, on a dark
// rounded square with a faint warm glow inside the arch.
int iconStep(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  int size = std::atoi(args[0].c_str());
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
      std::to_string(size) +
      "\" viewBox=\"0 0 100 100\">\n"
      "<defs><linearGradient id=\"plate\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"100\" gradientUnits=\"userSpaceOnUse\"><stop "
      "offset=\"0\" stop-color=\"#1a140f\"/><stop offset=\"1\" stop-color=\"#0b0908\"/></linearGradient>"
      "<radialGradient id=\"glow\" cx=\"50\" cy=\"52\" r=\"34\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" "
      "stop-color=\"#f2b45c\" stop-opacity=\"0.32\"/><stop offset=\"1\" stop-color=\"#f2b45c\" "
      "stop-opacity=\"0\"/></radialGradient></defs>\n"
      "<rect x=\"2\" y=\"2\" width=\"96\" height=\"96\" rx=\"22\" fill=\"url(#plate)\"/>\n"
      "<circle cx=\"50\" cy=\"52\" r=\"34\" fill=\"url(#glow)\"/>\n";
  // The mark's own paths on its 28 × 32 box, scaled to sit in the middle.
  double strokeWidth = size <= 32 ? 2.1 : 1.4;
  // The 28 by 32 box becomes 49 by 56 units, centred on (50, 50). The stroke is scaled too: at 32
  // pixels, 2.1 * 1.75 units is about 1.2 pixels, where 1.4 would give under 0.8 and fade.
  s += "<g transform=\"translate(25.5 22) scale(1.75)\" fill=\"none\" stroke=\"#f2b45c\" stroke-width=\"" +
       fmt(strokeWidth) +
       "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
       "<path d=\"M4 28V12C4 5.9 8.3 2 14 2s10 3.9 10 10v16\"/><path d=\"M9 28V12.3C9 8.7 11 7 14 7s5 1.7 5 "
       "5.3V28\"/><path d=\"M2 29.5h24\"/></g>\n";
  s += "</svg>\n";
  std::fputs(s.c_str(), stdout);
  return 0;
}

// An ICNS container of PNG entries (understood by macOS 10.7 and later).
int icnsStep(const std::vector<std::string>& args) {
  if (args.size() != 8) return 2;
  // Rows match the order of the PNG arguments. A second type stores the same pixels again as the
  // double-density version of the next smaller size, as ic11 does with the 32 pixel image.
  static const char* types[7][2] = {{"icp4", ""},     {"icp5", "ic11"}, {"ic12", ""}, {"ic07", ""},
                                    {"ic08", "ic13"}, {"ic09", "ic14"}, {"ic10", ""}};
  std::string body;
  // ICNS lengths are big-endian whatever the host: 1008 becomes the bytes 00 00 03 F0.
  auto be32 = [](uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[size_t(i)] = char((v >> (24 - 8 * i)) & 0xff);
    return out;
  };
  for (int i = 0; i < 7; ++i) {
    std::ifstream in(args[size_t(i) + 1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "icns: cannot read %s\n", args[size_t(i) + 1].c_str());
      return 1;
    }
    // Stream buffer iterators copy raw bytes without skipping whitespace. The extra parentheses
    // keep the line from being parsed as a function declaration.
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* type : types[i]) {
      if (!*type) continue;
      // An entry's length counts its own 8-byte header, so a 1000 byte PNG is recorded as 1008.
      body += std::string(type, 4) + be32(uint32_t(png.size() + 8)) + png;
    }
  }
  // Opened only once every PNG has been read, so an unreadable input leaves an earlier output
  // untouched. The file header needs the total length, which is why the body is built first.
  std::ofstream out(args[0], std::ios::binary);
  out << "icns" << be32(uint32_t(body.size() + 8)) << body;
  return out ? 0 : 1;
}

}  // namespace lanternby::assets
