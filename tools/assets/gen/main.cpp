// quiet-vale: the reading room's generator. Each subcommand is one step of
// tools/assets/generate; all of them read the same scene description.
#include "landscape.h"
#include "painter.h"
#include "scene.h"
#include "steps.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace lanternby::assets;

static int usage() {
  std::fprintf(stderr,
               "usage: quiet-vale <step> [arguments]\n"
               "  svg <outside|inside|depth|foreground|lake> [chosen.txt]   print one pass of the room as SVG\n"
               "  choose <inside.rgba>                                     pick the village lights and stars\n"
               "  (see tools/assets/generate for the rest)\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::vector<std::string> args(argv + 2, argv + argc);
  return runStep(argv[1], args);
}
