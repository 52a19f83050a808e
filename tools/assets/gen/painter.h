// Paints the reading room: the land and sky beyond the glass, and the room.
#pragma once

#include "landscape.h"
#include "scene.h"
#include "svg.h"

#include <string>
#include <vector>

namespace lanternby::assets {

// Which candidate lights the point selection kept (indices into the
// landscape's houses' windows, flattened, and into its stars).
struct ChosenPoints {
  std::vector<int> village;
  std::vector<int> stars;
};

// Reads the selection file ("village N" / "star N" lines); false when it cannot be read or
// holds anything else.
bool readChosen(const std::string& path, ChosenPoints& out);

std::string paintPass(Pass, const Scene&, const Landscape&, const ChosenPoints&);

// Painted in the outside and inside passes respectively.
void paintOutside(Svg&, const Scene&, const Landscape&, const ChosenPoints&);
void paintInside(Svg&, const Scene&);

}  // namespace lanternby::assets
