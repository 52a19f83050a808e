// The harness's checks of the Graphics and Media adapters: each draws with real WebGL or 2D and
// reads the pixels back.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "interface/core/ui/region.h"

namespace lanternby {

class GraphicsChecks : public ui::Region {
 public:
  using Report = std::function<void(std::string_view name, bool ok, std::string_view detail)>;
  GraphicsChecks(Platform& platform, Report report);
  ~GraphicsChecks() override;

 private:
  struct Quad;
  void checkPixels();
  void checkImage();
  void checkVideo();
  void checkVideoFailure();
  void checkLossAndRestore();
  void checkCanvas2D();

  Platform& m_platform;
  Report m_report;
  std::unique_ptr<Quad> m_video, m_loss;
};

}  // namespace lanternby
