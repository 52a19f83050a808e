/*
 * Checks parsed JSON manifests and returns the problems found as texts, an empty list meaning that
 * the manifest passed. Each check first makes sure the root is an object, because the keyed
 * lookups after it throw on other types. Most then gather problems through a Collector and carry
 * on, so one run can report several faults; checkImmersive instead returns at the first. The small
 * predicates accept a value of any type, so a missing key, read as null, fails them just as a
 * wrong type does.
 */
#include "manifest_checks.h"

#include "png_reader.h"

#include <cmath>
#include <regex>
#include <set>

namespace lanternby::assets {

using nlohmann::json;

// Exceptions are turned off, so malformed text gives a discarded value instead of a throw. That
// value is not an object, so the checks report it through their root test.
nlohmann::json parseJsonFile(const std::string& path) {
  auto bytes = readFileBytes(path);
  return json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

namespace {

// Needs at least one character other than space, tab, CR or LF, so "  " fails just as "" does.
bool isText(const json& v) {
  return v.is_string() && v.get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos;
}
bool isNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }
bool isUnit(const json& v) { return isNumber(v) && v.get<double>() >= 0 && v.get<double>() <= 1; }
// Goes by value and not by notation: 2 and 2.0 pass, 2.5 does not.
bool isInteger(const json& v) {
  return v.is_number_integer() || (isNumber(v) && std::floor(v.get<double>()) == v.get<double>());
}

// The prefix must stand at the very start. ".." is refused anywhere, even inside a file name such
// as "a..b.png", which keeps a path from climbing out of the prefix folder.
bool isAssetPath(const json& v, const std::string& prefix) {
  if (!isText(v)) return false;
  auto s = v.get<std::string>();
  return s.rfind(prefix, 0) == 0 && s.find("..") == std::string::npos && s.find("//") == std::string::npos;
}

// The size is tested before indexing, since reading past the end of a const json array is
// undefined.
bool isUnitPair(const json& v) { return v.is_array() && v.size() == 2 && isUnit(v[0]) && isUnit(v[1]); }

// Keeps a reference to the caller's list, so that list must outlive it. A failed require does not
// stop the caller: code after it must test again before relying on the value. The problem text is
// built even when the test passes.
class Collector {
 public:
  explicit Collector(Problems& out) : m_out(out) {}
  void require(bool ok, const std::string& problem) {
    if (!ok) m_out.push_back(problem);
  }

 private:
  Problems& m_out;
};

}  // namespace

Problems checkPlaces(const json& root) {
  Problems problems;
  Collector c(problems);
  if (!root.is_object()) return {"places.json must be an object"};
  // An absent key yields the json() default, null, so absence and a wrong type get the same
  // message.
  c.require(isNumber(root.value("overflowAt", json())), "overflowAt must be a number");
  auto places = root.value("places", json());
  // Nothing is left to walk, so this returns early, along with any problem already recorded above.
  if (!places.is_array() || places.empty()) return problems.push_back("places must be a non-empty list"), problems;
  std::set<std::string> ids;
  for (size_t i = 0; i < places.size(); ++i) {
    auto& p = places[i];
    std::string at = "places[" + std::to_string(i) + "]";
    if (!p.is_object()) {
      problems.push_back(at + " must be an object");
      // Skips only this entry; the remaining ones are still checked under their own index.
      continue;
    }
    for (const char* key : {"id", "roomId", "name"})
      c.require(isText(p.value(key, json())), at + "." + key + " must be a non-empty text");
    // Only usable ids enter the set, so a missing id is reported once and not also as a duplicate.
    // If entries 0 and 2 share an id, the report names places[2], the later one.
    if (isText(p.value("id", json())))
      c.require(ids.insert(p["id"].get<std::string>()).second, at + ".id is not unique");
    // regex_match must cover the whole text: "tea-room" passes, while "Tea room" fails on the
    // capital and the space.
    if (isText(p.value("roomId", json())))
      c.require(std::regex_match(p["roomId"].get<std::string>(), std::regex("[a-z0-9-]+")),
                at + ".roomId must name a room folder");
  }
  return problems;
}

Problems checkRoomManifest(const json& root, const std::string& folder) {
  Problems problems;
  Collector c(problems);
  if (!root.is_object()) return {"room.json must be an object"};
  c.require(root.value("id", json()) == folder, "id must equal the folder name \"" + folder + "\"");
  c.require(isText(root.value("name", json())), "name must be a non-empty text");
  auto size = root.value("plateSize", json());
  // The order matters: w and h are read as numbers only after isInteger has shown that they are
  // there and numeric. 1920.0 counts as an integer here, zero does not count as positive.
  c.require(size.is_object() && isInteger(size.value("w", json())) && isInteger(size.value("h", json())) &&
                size["w"].get<double>() > 0 && size["h"].get<double>() > 0,
            "plateSize must be {w, h} positive integers");
  std::string prefix = "/rooms/" + folder + "/";
  for (const char* key : {"plate", "environment", "immersive", "depth"}) {
    // These keys are optional, but a present one must be valid, so an explicit null is a problem.
    // The contains test also protects root[key], because indexing a const object by an absent key
    // is undefined.
    if (root.contains(key))
      c.require(isAssetPath(root[key], prefix), std::string(key) + " must be an asset path inside " + prefix);
  }
  // Either key triggers the test: depth without vanish is a problem, while vanish without depth is
  // allowed but must still be well formed.
  if (root.contains("depth") || root.contains("vanish")) {
    auto v = root.value("vanish", json());
    c.require(v.is_object() && isUnit(v.value("x", json())) && isUnit(v.value("y", json())),
              "vanish must be {x, y} in 0…1 with depth");
  }
  if (root.contains("music")) {
    auto& m = root["music"];
    // Once music is present, src is required. is_object comes first because value() throws on a
    // non-object.
    c.require(m.is_object() && isAssetPath(m.value("src", json()), prefix),
              "music.src must be an asset path inside " + prefix);
    // The object test is repeated because the require above records a failure and goes on.
    if (m.is_object() && m.contains("defaultVolume"))
      c.require(isUnit(m["defaultVolume"]), "music.defaultVolume must be in 0…1");
  }
  if (root.contains("avatarFilter")) c.require(isText(root["avatarFilter"]), "avatarFilter must be a filter text");
  return problems;
}

Problems checkSeats(const json& root) {
  Problems problems;
  Collector c(problems);
  if (!root.is_object()) return {"seats.json must be an object"};
  c.require(isText(root.value("room", json())), "room must be a non-empty text");
  // Only the type matters here: an empty note passes, a missing one does not.
  c.require(root.value("note", json()).is_string(), "note must be a text");
  auto seats = root.value("seats", json());
  if (!seats.is_array() || seats.empty()) return problems.push_back("seats must be a non-empty list"), problems;
  std::set<std::string> ids;
  for (size_t i = 0; i < seats.size(); ++i) {
    auto& s = seats[i];
    std::string at = "seats[" + std::to_string(i) + "]";
    if (!s.is_object()) {
      problems.push_back(at + " must be an object");
      continue;
    }
    c.require(isText(s.value("id", json())), at + ".id must be a non-empty text");
    if (isText(s.value("id", json())))
      c.require(ids.insert(s["id"].get<std::string>()).second, at + ".id is not unique");
    c.require(isUnit(s.value("x", json())) && isUnit(s.value("y", json())), at + ".x and .y must be in 0…1");
    // The short circuit keeps get<double>() away from a missing or non-numeric scale. Zero is
    // refused.
    c.require(isNumber(s.value("scale", json())) && s["scale"].get<double>() > 0,
              at + ".scale must be a positive number");
    // The sign is free, so negative values pass.
    c.require(isInteger(s.value("z", json())), at + ".z must be an integer");
    for (const char* side : {"glyphSide", "cardSide"}) {
      auto v = s.value(side, json());
      // A missing side reads as null and equals neither word, so both keys are required.
      c.require(v == "right" || v == "left", at + "." + side + " must be \"right\" or \"left\"");
    }
    auto kind = s.value("kind", json());
    c.require(kind == "table" || kind == "armchair" || kind == "nook" || kind == "couch",
              at + ".kind must be table, armchair, nook or couch");
  }
  return problems;
}

Problems checkEnvironment(const json& root) {
  Problems problems;
  Collector c(problems);
  if (!root.is_object()) return {"environment.json must be an object"};
  // Numbers compare by value, so 1.0 passes as well; the text "1" does not.
  c.require(root.value("version", json()) == 1, "version must be 1");
  c.require(isText(root.value("room", json())), "room must be a non-empty text");
  // Paths are held to the room that the manifest names itself. If room is missing or empty, the
  // prefix becomes "/rooms//", which isAssetPath refuses for its double slash, so the path fields
  // are reported too.
  std::string prefix = "/rooms/" + root.value("room", std::string()) + "/";
  for (const char* key : {"fps", "backgroundFps"}) {
    if (root.contains(key))
      c.require(isNumber(root[key]) && root[key].get<double>() >= 1,
                std::string(key) + " must be a number of at least 1");
  }
  auto layers = root.value("layers", json());
  if (!layers.is_array() || layers.empty()) return problems.push_back("layers must be a non-empty list"), problems;
  for (size_t i = 0; i < layers.size(); ++i) {
    auto& l = layers[i];
    std::string at = "layers[" + std::to_string(i) + "]";
    if (!l.is_object()) {
      problems.push_back(at + " must be an object");
      continue;
    }
    c.require(isText(l.value("id", json())), at + ".id must be a non-empty text");
    c.require(isNumber(l.value("z", json())), at + ".z must be a number");
    for (const char* key : {"source", "mask"})
      c.require(isAssetPath(l.value(key, json()), prefix), at + "." + key + " must be an asset path inside " + prefix);
    auto r = l.value("rect", json());
    // Holds two corners, not a corner and a size: [0.1, 0.2, 0.5, 0.6] spans 0.4 each way. Strict
    // comparison refuses swapped corners and empty areas. The size test must precede the indexing.
    bool rectOk = r.is_array() && r.size() == 4 && isUnit(r[0]) && isUnit(r[1]) && isUnit(r[2]) && isUnit(r[3]) &&
                  r[0].get<double>() < r[2].get<double>() && r[1].get<double>() < r[3].get<double>();
    c.require(rectOk, at + ".rect must be [x0, y0, x1, y1] corners in 0…1");
    // The kind decides which further fields are required. A missing or unknown kind takes the last
    // branch, so none of the kind-specific fields are looked at.
    auto kind = l.value("kind", json());
    if (kind == "waterVideo") {
      c.require(isAssetPath(l.value("motion", json()), prefix), at + ".motion must be an asset path inside " + prefix);
      if (l.contains("playbackRate"))
        c.require(isNumber(l["playbackRate"]) && l["playbackRate"].get<double>() >= 0.1 &&
                      l["playbackRate"].get<double>() <= 4,
                  at + ".playbackRate must be in 0.1…4");
      if (l.contains("strength")) c.require(isUnit(l["strength"]), at + ".strength must be in 0…1");
    } else if (kind == "waterShimmer") {
      c.require(isAssetPath(l.value("noise", json()), prefix), at + ".noise must be an asset path inside " + prefix);
      auto size = l.value("sourceSize", json());
      c.require(size.is_object() && isInteger(size.value("w", json())) && isInteger(size.value("h", json())) &&
                    size["w"].get<double>() > 0 && size["h"].get<double>() > 0,
                at + ".sourceSize must be {w, h} positive integers");
      // Only the shape is checked here, because flow and displacement may be zero or negative.
      for (const char* key : {"patternSizePx", "flowA", "flowB", "displacePx"}) {
        auto v = l.value(key, json());
        c.require(v.is_array() && v.size() == 2 && isNumber(v[0]) && isNumber(v[1]),
                  at + "." + key + " must be [x, y] numbers");
      }
      // The pattern size must also be positive. The shape is tested again so that a malformed
      // pair, already reported by the loop, neither gets a second message nor is read as numbers.
      auto pattern = l.value("patternSizePx", json());
      if (pattern.is_array() && pattern.size() == 2 && isNumber(pattern[0]) && isNumber(pattern[1]))
        c.require(pattern[0].get<double>() > 0 && pattern[1].get<double>() > 0, at + ".patternSizePx must be positive");
      for (const char* key : {"shimmer", "glint"})
        c.require(isNumber(l.value(key, json())), at + "." + key + " must be a number");
      if (l.contains("seed")) c.require(isNumber(l["seed"]), at + ".seed must be a number");
    } else {
      problems.push_back(at + ".kind must be \"waterVideo\" or \"waterShimmer\"");
    }
  }
  return problems;
}

Problems checkAnima(const json& root) {
  Problems problems;
  Collector c(problems);
  if (!root.is_object()) return {"anima.json must be an object"};
  c.require(isText(root.value("room", json())), "room must be a non-empty text");
  c.require(root.value("note", json()).is_string(), "note must be a text");
  std::string prefix = "/rooms/" + root.value("room", std::string()) + "/";
  auto lights = root.value("lights", json());
  // An empty list of lights is accepted, unlike the layers and seats of the other manifests.
  c.require(lights.is_array(), "lights must be a list");
  std::set<std::string> ids;
  // The array test belongs in the loop condition because the require above does not return. An
  // object also has a size, but indexing it by number would throw.
  for (size_t i = 0; lights.is_array() && i < lights.size(); ++i) {
    auto& l = lights[i];
    std::string at = "lights[" + std::to_string(i) + "]";
    if (!l.is_object()) {
      problems.push_back(at + " must be an object");
      continue;
    }
    // One message covers both a bad id and a repeated one. isText runs first, so only real texts
    // are converted and inserted.
    c.require(isText(l.value("id", json())) && ids.insert(l.value("id", std::string())).second,
              at + ".id must be a unique non-empty text");
    c.require(isUnit(l.value("x", json())) && isUnit(l.value("y", json())), at + ".x and .y must be in 0…1");
    for (const char* key : {"r", "period"})
      c.require(isNumber(l.value(key, json())) && l[key].get<double>() > 0,
                at + "." + key + " must be a positive number");
    auto kind = l.value("kind", json());
    c.require(kind == "lamp" || kind == "flame", at + ".kind must be \"lamp\" or \"flame\"");
  }
  auto field = root.value("field", json());
  if (!field.is_object()) {
    problems.push_back("field must be an object");
  } else {
    for (const char* key : {"village", "stars"}) {
      auto list = field.value(key, json());
      bool ok = list.is_array();
      // Stops at the first bad point, so a list gives at most one problem however many points are
      // wrong. An empty list passes.
      for (size_t i = 0; ok && i < list.size(); ++i) ok = isUnitPair(list[i]);
      c.require(ok, std::string("field.") + key + " must be a list of [x, y] in 0…1");
    }
  }
  auto sky = root.value("sky", json());
  if (!sky.is_object()) {
    problems.push_back("sky must be an object");
  } else {
    auto strips = sky.value("strips", json());
    // At least one strip is required, each with x0 below x1: [0.2, 0.6] passes, [0.6, 0.2] and
    // [0.4, 0.4] fail. Overlap between strips is not examined.
    bool ok = strips.is_array() && !strips.empty();
    for (size_t i = 0; ok && i < strips.size(); ++i)
      ok = isUnitPair(strips[i]) && strips[i][0].get<double>() < strips[i][1].get<double>();
    c.require(ok, "sky.strips must be a list of [x0, x1] in 0…1");
    // All three must be proven numbers before they are compared. The order is strict: 0, 0.3, 0.5
    // passes, while 0, 0.5, 0.5 fails.
    bool order = isUnit(sky.value("top", json())) && isUnit(sky.value("featherFrom", json())) &&
                 isUnit(sky.value("bottom", json())) && sky["top"].get<double>() < sky["featherFrom"].get<double>() &&
                 sky["featherFrom"].get<double>() < sky["bottom"].get<double>();
    c.require(order, "sky.top < sky.featherFrom < sky.bottom, all in 0…1");
    // Drift may be zero, whereas the period below must be above zero.
    c.require(isNumber(sky.value("driftPx", json())) && sky["driftPx"].get<double>() >= 0,
              "sky.driftPx must be a number of at least 0");
    c.require(isNumber(sky.value("periodSec", json())) && sky["periodSec"].get<double>() > 0,
              "sky.periodSec must be positive");
    if (sky.contains("source"))
      c.require(isAssetPath(sky["source"], prefix), "sky.source must be an asset path inside " + prefix);
    if (sky.contains("sourceH"))
      c.require(isUnit(sky["sourceH"]) && sky["sourceH"].get<double>() > 0, "sky.sourceH must be in (0, 1]");
  }
  auto foliage = root.value("foliage", json());
  // The list may be empty but must be present. Entries are corner pairs, as in the layer rects,
  // and the first bad one ends the scan with a single message.
  bool ok = foliage.is_array();
  for (size_t i = 0; ok && i < foliage.size(); ++i) {
    auto& f = foliage[i];
    ok = f.is_array() && f.size() == 4 && isUnit(f[0]) && isUnit(f[1]) && isUnit(f[2]) && isUnit(f[3]) &&
         f[0].get<double>() < f[2].get<double>() && f[1].get<double>() < f[3].get<double>();
  }
  c.require(ok, "foliage must be a list of [x0, y0, x1, y1] in 0…1");
  return problems;
}

// Returns at the first failure, so the order of the tests decides which problem is reported, and
// later lines may rely on everything tested before them.
Problems checkImmersive(const json& root) {
  auto fail = [](const std::string& message) { return Problems{"immersive manifest " + message}; };
  auto isObject = [](const json& v) { return v.is_object(); };
  if (!isObject(root)) return fail("root must be an object");
  if (!isInteger(root.value("version", json())) || root["version"].get<double>() != 1) return fail("version must be 1");
  if (!isText(root.value("room", json()))) return fail("room must be a non-empty string");
  std::string room = root["room"].get<std::string>();
  if (!isObject(root.value("rig", json()))) return fail("rig must be an object");
  if (!isObject(root.value("featuredVideo", json()))) return fail("featuredVideo must be an object");
  // Taken by reference only after both keys were shown to hold objects, since root is const and an
  // absent key must not be indexed. The lambdas below capture rig this way.
  auto& rig = root["rig"];
  auto& video = root["featuredVideo"];
  auto id = video.value("youtubeVideoId", json());
  if (!isText(id)) return fail("featuredVideo.youtubeVideoId must be a non-empty string");
  // The whole id must match, so its length is held to 6 to 20 characters as well as its alphabet.
  if (!std::regex_match(id.get<std::string>(), std::regex("[A-Za-z0-9_-]{6,20}")))
    return fail("featuredVideo.youtubeVideoId is invalid");
  auto tint = video.value("tint", json());
  // Only the count is settled here; the channel values are tested at the end, where indexing 0 to
  // 2 depends on this test.
  if (!tint.is_array() || tint.size() != 3) return fail("featuredVideo.tint must contain three channels");
  std::string prefix = "/rooms/" + room + "/";
  // An empty result means that the key passed. An absent optional key passes, but a present one
  // must be valid even when it is optional.
  auto path = [&](const char* key, bool required) -> Problems {
    std::string name = std::string("rig.") + key;
    if (!rig.contains(key)) return required ? fail(name + " must be a non-empty string") : Problems{};
    if (!isText(rig[key])) return fail(name + " must be a non-empty string");
    auto s = rig[key].get<std::string>();
    if (s.rfind(prefix, 0) != 0 || s.find("..") != std::string::npos)
      return fail(name + " must stay inside room " + room);
    return {};
  };
  // Here the four numbers are x, y, width and height, not two corners. [0.25, 0.1, 0.5, 0.6] ends
  // at 0.75 and 0.7 and fits; [0.6, 0, 0.5, 1] would end at 1.1 and fails.
  auto rect = [&](const char* key, bool required) -> Problems {
    std::string name = std::string("rig.") + key;
    if (!rig.contains(key)) return required ? fail(name + " must be a rect") : Problems{};
    auto& r = rig[key];
    if (!r.is_array() || r.size() != 4) return fail(name + " must be a rect");
    for (size_t i = 0; i < 4; ++i) {
      if (!isUnit(r[i])) return fail(name + "[" + std::to_string(i) + "] must be between 0 and 1");
    }
    double x = r[0], y = r[1], w = r[2], h = r[3];
    if (w <= 0 || h <= 0 || x + w > 1 || y + h > 1) return fail(name + " must fit inside the plate");
    return {};
  };
  // The first entry spells out std::pair so that the element type can be deduced for the braced
  // ones after it. The flag says whether the key is required.
  for (auto [key, required] :
       {std::pair{"frameMaterialHorizontal", false}, {"frameMaterialVertical", false}, {"rearWallForeground", true}}) {
    if (auto p = path(key, required); !p.empty()) return p;
  }
  for (auto [key, required] : {std::pair{"screen", true}, {"screenHome", false}, {"screenCanvas", true}}) {
    if (auto p = rect(key, required); !p.empty()) return p;
  }
  if (rig.contains("screenLowline") && !isUnit(rig["screenLowline"]))
    return fail("rig.screenLowline must be between 0 and 1");
  if (!isText(video.value("title", json()))) return fail("featuredVideo.title must be a non-empty string");
  // Stops at the first channel outside 0…1 and names its index.
  for (size_t i = 0; i < 3; ++i) {
    if (!isUnit(tint[i])) return fail("featuredVideo.tint[" + std::to_string(i) + "] must be between 0 and 1");
  }
  return {};
}

}  // namespace lanternby::assets
