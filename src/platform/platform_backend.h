// The shell of the platform this executable is built for.
#pragma once

#include <memory>

#include "shell.h"

namespace lanternby::platform {

std::unique_ptr<Shell> createPlatformShell(int argc, char** argv);

}  // namespace lanternby::platform
