// Checks of the room data files against their published field rules. Each
// returns the problems found (empty when the file is valid). The immersive
// check follows the rule order and messages of the manifest's own parser.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace lanternby::assets {

using Problems = std::vector<std::string>;

Problems checkPlaces(const nlohmann::json&);
Problems checkRoomManifest(const nlohmann::json&, const std::string& folder);
Problems checkSeats(const nlohmann::json&);
Problems checkEnvironment(const nlohmann::json&);
Problems checkAnima(const nlohmann::json&);
// The first failure only, as the interface's parser reports it.
Problems checkImmersive(const nlohmann::json&);

// Parses without exceptions; a discarded value when the text is not JSON.
nlohmann::json parseJsonFile(const std::string& path);

}  // namespace lanternby::assets
