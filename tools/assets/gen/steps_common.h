// The generator's steps (see steps.cpp for the dispatch).
#pragma once

#include <string>
#include <vector>

namespace lanternby::assets {

// Writes the village and star indices that jsonStep reads back; both must run on the same scene,
// because an index is only a position in its candidate order.
int chooseStep(const std::vector<std::string>& args);
// Cuts the lake source and the foreground from the finished plate, so their colours match it.
int composeStep(const std::vector<std::string>& args);
int depthStep(const std::vector<std::string>& args);
int noiseStep(const std::vector<std::string>& args);
int jsonStep(const std::vector<std::string>& args);
int waterStep(const std::vector<std::string>& args);
int harpStep(const std::vector<std::string>& args);
int cuesStep(const std::vector<std::string>& args);
int woodStep(const std::vector<std::string>& args);
int portraitStep(const std::vector<std::string>& args);
int iconStep(const std::vector<std::string>& args);
int icnsStep(const std::vector<std::string>& args);
int overlayStep(const std::vector<std::string>& args);

}  // namespace lanternby::assets
