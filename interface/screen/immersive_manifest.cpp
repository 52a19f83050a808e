/*
 * Turns a room's manifest from JSON into typed values, or into an error that names the offending
 * field. The helpers each check one kind of value under the name to report, and the first failure
 * ends the parse, so the order of statements in parseImmersiveManifest decides which field is
 * reported. The room is read early because the paths are checked against it. withAssetPrefix is a
 * separate, later step, as a prefixed path need not start with the room's folder.
 */
#include "immersive_manifest.h"

#include <cctype>
#include <cmath>

#include "interface/core/vocabulary/asset_url.h"

namespace lanternby::screen {

namespace {

Error fail(const std::string& text) { return makeError("immersive manifest " + text); }

// An empty string counts as blank too.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// Null means the key is absent; a key holding JSON null gives a pointer to that null, which the
// callers' type checks refuse. The pointer leads into the object and is good only while that lives
// unchanged.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Blankness is only tested: the text is returned as written, with any outer spaces.
Result<std::string> requiredText(const Json& object, const char* key, const std::string& name) {
  const Json* value = member(object, key);
  if (!value || !value->is_string() || isBlank(value->get<std::string>()))
    return fail(name + " must be a non-empty string");
  return value->get<std::string>();
}

// Both ends are allowed. The finite check is needed for NaN, which would pass both comparisons.
Result<double> unitNumber(const Json& value, const std::string& name) {
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 || value.get<double>() > 1)
    return fail(name + " must be between 0 and 1");
  return value.get<double>();
}

Result<PlateRect> rect(const Json& value, const std::string& name) {
  if (!value.is_array() || value.size() != 4) return fail(name + " must be a rect");
  std::array<double, 4> numbers{};
  // Entries are checked before the fit, so a width of 1.2 is reported as name[2] and not as a rect
  // that does not fit.
  for (std::size_t i = 0; i < 4; ++i)
    numbers[i] = LANTERNBY_TRY(unitNumber(value[i], name + "[" + std::to_string(i) + "]"));
  PlateRect result{numbers[0], numbers[1], numbers[2], numbers[3]};
  // Touching the edge is allowed, as a sum of exactly 1 passes; x 0.5 with width 0.6 gives 1.1 and
  // fails.
  if (result.width <= 0 || result.height <= 0 || result.x + result.width > 1 || result.y + result.height > 1)
    return fail(name + " must fit inside the plate");
  return result;
}

Result<std::string> roomPath(const Json& value, const std::string& name, const std::string& room) {
  if (!value.is_string() || isBlank(value.get<std::string>())) return fail(name + " must be a non-empty string");
  std::string path = value.get<std::string>();
  // The closing slash matters: without it "/rooms/reading-roomx/a.png" would pass for the room
  // "reading-room".
  std::string prefix = "/rooms/" + room + "/";
  // rfind from position 0 is a starts-with test. Two dots in a row are refused anywhere, even
  // inside a file name.
  if (path.rfind(prefix, 0) != 0 || path.find("..") != std::string::npos)
    return fail(name + " must stay inside room " + room);
  return path;
}

// Only an absent key gives an empty optional; a key that is present, null included, must hold a
// valid path.
Result<std::optional<std::string>> optionalPath(const Json& rig, const char* key, const std::string& room) {
  const Json* value = member(rig, key);
  if (!value) return std::optional<std::string>();
  return std::optional<std::string>(LANTERNBY_TRY(roomPath(*value, std::string("rig.") + key, room)));
}

}  // namespace

bool isManifestVideoId(std::string_view id) {
  if (id.size() < 6 || id.size() > 20) return false;
  // The cast keeps isalnum defined for bytes above 0x7F, which may be negative as char.
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

Result<ImmersiveManifest> parseImmersiveManifest(const Json& value) {
  if (!value.is_object()) return fail("root must be an object");
  const Json* version = member(value, "version");
  // An integer is required, so neither "1" nor 1.0 is accepted.
  if (!version || !version->is_number_integer() || version->get<long long>() != 1) return fail("version must be 1");
  ImmersiveManifest manifest;
  manifest.room = LANTERNBY_TRY(requiredText(value, "room", "room"));
  const Json* rig = member(value, "rig");
  if (!rig || !rig->is_object()) return fail("rig must be an object");
  const Json* featured = member(value, "featuredVideo");
  if (!featured || !featured->is_object()) return fail("featuredVideo must be an object");
  manifest.featuredVideo.youtubeVideoId =
      LANTERNBY_TRY(requiredText(*featured, "youtubeVideoId", "featuredVideo.youtubeVideoId"));
  if (!isManifestVideoId(manifest.featuredVideo.youtubeVideoId)) return fail("featuredVideo.youtubeVideoId is invalid");
  // Only the number of channels is checked here, ahead of the rig; their values are read last,
  // after the title.
  const Json* tint = member(*featured, "tint");
  if (!tint || !tint->is_array() || tint->size() != 3) return fail("featuredVideo.tint must contain three channels");

  const std::string& room = manifest.room;
  manifest.rig.frameMaterialHorizontal = LANTERNBY_TRY(optionalPath(*rig, "frameMaterialHorizontal", room));
  manifest.rig.frameMaterialVertical = LANTERNBY_TRY(optionalPath(*rig, "frameMaterialVertical", room));
  const Json* foreground = member(*rig, "rearWallForeground");
  // A missing key is reported in the same words as a value of the wrong type.
  if (!foreground) return fail("rig.rearWallForeground must be a non-empty string");
  manifest.rig.rearWallForeground = LANTERNBY_TRY(roomPath(*foreground, "rig.rearWallForeground", room));
  const Json* screen = member(*rig, "screen");
  if (!screen) return fail("rig.screen must be a rect");
  manifest.rig.screen = LANTERNBY_TRY(rect(*screen, "rig.screen"));
  // Stays empty when the key is absent, but a malformed rect is still an error.
  if (const Json* home = member(*rig, "screenHome"))
    manifest.rig.screenHome = LANTERNBY_TRY(rect(*home, "rig.screenHome"));
  const Json* canvas = member(*rig, "screenCanvas");
  if (!canvas) return fail("rig.screenCanvas must be a rect");
  manifest.rig.screenCanvas = LANTERNBY_TRY(rect(*canvas, "rig.screenCanvas"));
  if (const Json* lowline = member(*rig, "screenLowline"))
    manifest.rig.screenLowline = LANTERNBY_TRY(unitNumber(*lowline, "rig.screenLowline"));

  manifest.featuredVideo.title = LANTERNBY_TRY(requiredText(*featured, "title", "featuredVideo.title"));
  for (std::size_t i = 0; i < 3; ++i)
    manifest.featuredVideo.tint[i] =
        LANTERNBY_TRY(unitNumber((*tint)[i], "featuredVideo.tint[" + std::to_string(i) + "]"));
  return manifest;
}

// Works on its own copy, so a caller who passes an lvalue keeps the unprefixed manifest.
ImmersiveManifest withAssetPrefix(ImmersiveManifest manifest, std::string_view prefix) {
  ScreenRig& rig = manifest.rig;
  if (rig.frameMaterialHorizontal) rig.frameMaterialHorizontal = assetUrl(*rig.frameMaterialHorizontal, prefix);
  if (rig.frameMaterialVertical) rig.frameMaterialVertical = assetUrl(*rig.frameMaterialVertical, prefix);
  rig.rearWallForeground = assetUrl(rig.rearWallForeground, prefix);
  return manifest;
}

}  // namespace lanternby::screen
