/*
 * Builds the room's tuning numbers by starting from the defaults in SceneTuning and letting the
 * page's query string replace them one by one. sceneTuning() walks a table of names and field
 * pointers, and override() writes a field only when queryNumber() hands back a number. A missing
 * or malformed parameter therefore leaves its default in place.
 */
#include "scene_tuning.h"

#include <cstdlib>
#include <string>
#include <cmath>
#include <utility>

namespace lanternby::room {
namespace {

void override(const PageLocation& location, std::string_view name, double& value) {
  if (auto number = queryNumber(location, name)) value = *number;
}

}  // namespace

std::optional<double> queryNumber(const PageLocation& location, std::string_view name) {
  auto text = location.queryParam(name);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  // strtod stops at the first character it can't use, so the end test turns down "980ms", where it
  // stops at the m. "inf", "nan" and an overflowing "1e999" are read to the end and fail
  // isfinite().
  if (end != text->c_str() + text->size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

SceneTuning sceneTuning(const PageLocation& location) {
  SceneTuning t;
  // A field added to SceneTuning can be overridden only once it has a row here.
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
