// The generator's steps, one function per subcommand.
#pragma once

#include <string>
#include <vector>

namespace lanternby::assets {

int runStep(const std::string& name, const std::vector<std::string>& args);

}
