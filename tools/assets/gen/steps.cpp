/*
 * Turns a step name and its arguments into an exit status: runStep compares the name with a fixed
 * list and hands the arguments on unchanged. The svg step is handled here and prints one painted
 * pass to standard output, so its messages go to standard error to stay out of the image. Status 2
 * here means the name or arguments were not understood, 1 that the points file could not be read.
 */
#include "steps.h"

#include "image.h"
#include "landscape.h"
#include "painter.h"
#include "scene.h"
#include "steps_common.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lanternby::assets {

static int svgStep(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  Pass pass;
  if (args[0] == "outside")
    pass = Pass::Outside;
  else if (args[0] == "inside")
    pass = Pass::Inside;
  else if (args[0] == "depth")
    pass = Pass::Depth;
  else if (args[0] == "foreground")
    pass = Pass::Foreground;
  else if (args[0] == "lake")
    pass = Pass::LakeShape;
  else
    return 2;
  const Scene& scene = quietVale();
  Landscape land(scene);
  ChosenPoints chosen;
  // Without a second argument the points stay empty, so a pass can be painted before chooseStep
  // has written its file.
  if (args.size() > 1 && !readChosen(args[1], chosen)) {
    std::fprintf(stderr, "svg: cannot read %s\n", args[1].c_str());
    return 1;
  }
  std::fputs(paintPass(pass, scene, land, chosen).c_str(), stdout);
  return 0;
}

int runStep(const std::string& name, const std::vector<std::string>& args) {
  if (name == "svg") return svgStep(args);
  if (name == "choose") return chooseStep(args);
  if (name == "compose") return composeStep(args);
  if (name == "depth") return depthStep(args);
  if (name == "noise") return noiseStep(args);
  if (name == "json") return jsonStep(args);
  if (name == "water") return waterStep(args);
  if (name == "harp") return harpStep(args);
  if (name == "cues") return cuesStep(args);
  if (name == "wood") return woodStep(args);
  if (name == "portrait") return portraitStep(args);
  if (name == "icon") return iconStep(args);
  if (name == "icns") return icnsStep(args);
  if (name == "overlay") return overlayStep(args);
  std::fprintf(stderr, "quiet-vale: unknown step %s\n", name.c_str());
  return 2;
}

}  // namespace lanternby::assets
