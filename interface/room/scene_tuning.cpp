#include "scene_tuning.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace lanternby::room {
namespace {

void override(const PageLocation& location, std::string_view name, double& value) {
  auto text = location.queryParam(name);
  if (!text || text->empty()) return;
  double parsed = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
  if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(parsed)) return;
  value = parsed;
}

}  // namespace

SceneTuning sceneTuning(const PageLocation& location) {
  SceneTuning t;
  std::pair<std::string_view, double*> fields[] = {{"moveMs", &t.moveMs},
                                                   {"openMs", &t.openMs},
                                                   {"pull", &t.pull},
                                                   {"restPull", &t.restPull},
                                                   {"hoverMs", &t.hoverMs},
                                                   {"diveRemainderMs", &t.diveRemainderMs},
                                                   {"lensK", &t.lensK},
                                                   {"cursorShift", &t.cursorShift},
                                                   {"brightStart", &t.brightStart},
                                                   {"dipDepth", &t.dipDepth},
                                                   {"dipAt", &t.dipAt},
                                                   {"dipWidth", &t.dipWidth},
                                                   {"saturationStart", &t.saturationStart},
                                                   {"rimCarry", &t.rimCarry},
                                                   {"chromeDelayMs", &t.chromeDelayMs}};
  for (auto& [name, value] : fields) override(location, name, *value);
  return t;
}

}  // namespace lanternby::room
