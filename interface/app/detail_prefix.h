// DetailPrefix: the fixed words of an activity ("reading", "working on") drawn inside a detail
// field, before what the user types, so the field reads as one sentence. The span lies over the
// start of the field in the field's own type, and the field's text is indented by its width.
//
//   m_prefix = std::make_unique<DetailPrefix>(platform, input, "reading");  // after the input is placed
//
// The input's parent is the span's containing box (it should be positioned). The placement is
// repeated once the fonts have loaded, and on place(); the span hides while the field is scrolled
// down (a two-row text area whose first line is out of view).
#pragma once

#include <string>

#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

class DetailPrefix : public ui::Region {
 public:
  DetailPrefix(Platform& platform, ui::Element input, std::string_view prefix);
  ~DetailPrefix() override;

  // Lays the span over the field again (after a layout change the owner knows of).
  void place();
  ui::Element span() const { return root(); }

 private:
  Platform& m_platform;
  ui::Element m_input;
  Liveness m_liveness;
};

}  // namespace lanternby
