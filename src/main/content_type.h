// The content type a file is served with, by its extension.
#pragma once

#include <string_view>

namespace lanternby::host {

std::string_view contentTypeForPath(std::string_view path);

}  // namespace lanternby::host
