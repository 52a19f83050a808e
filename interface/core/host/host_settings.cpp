/*
 * Reads the host's settings record and checks it field by field. A missing field is fine and
 * leaves its default, but one that breaks its rule makes hostPageSettings() return an empty
 * result, dropping fields already accepted. Outside the host the record is not even read.
 */
#include "host_settings.h"

#include "interface/core/host/host.h"
#include "interface/core/vocabulary/json.h"
#include "common/text.h"

namespace lanternby {
namespace {

// An origin or address of one of the schemes, with a host after "//".
bool hasScheme(const std::string& address, std::string_view secure, std::string_view plain) {
  for (std::string_view scheme : {secure, plain}) {
    std::string prefix = std::string(scheme) + "://";
    if (address.size() > prefix.size() && address.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Absence is allowed, but a value of another type, null included, sets `broken`. The flag is never
// cleared here, so one check after several calls covers them all.
std::optional<std::string> optionalText(const Json& record, const char* name, bool& broken) {
  auto found = record.find(name);
  if (found == record.end()) return std::nullopt;
  if (!found->is_string()) {
    broken = true;
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

HostPageSettings hostPageSettings(Platform& platform) {
  if (!isInHost(platform)) return {};
  auto parsed = parseJson(platform.host.settingsJson());
  if (!parsed || !parsed->is_object()) return {};
  const Json& record = *parsed;

  HostPageSettings settings;
  bool broken = false;
  if (auto origin = optionalText(record, "serviceOrigin", broken)) {
    if (!hasScheme(*origin, "https", "http")) return {};
    settings.serviceOrigin = *origin;
  }
  if (auto presence = optionalText(record, "presenceUrl", broken)) {
    if (!hasScheme(*presence, "wss", "ws")) return {};
    settings.presenceUrl = *presence;
  }
  // A presenceUrl given as a number gets here with serviceOrigin already filled in; returning a
  // fresh value discards it.
  if (broken) return {};
  if (auto controls = record.find("windowControls"); controls != record.end()) {
    if (!controls->is_object()) return {};
    auto side = controls->find("side");
    auto width = controls->find("width");
    if (side == controls->end() || *side != "left") return {};
    if (width == controls->end() || !width->is_number_integer()) return {};
    int value = width->get<int>();
    // Both bounds are allowed: 1 and 400 pass, 0 and 401 void the whole record.
    if (value < 1 || value > 400) return {};
    settings.windowControlsWidth = value;
  }
  return settings;
}

}  // namespace lanternby
