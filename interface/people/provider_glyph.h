// The mark of a profile link's service: a filled brand glyph ("{base}--filled") for the services
// that have one, the outline chain link ("{base}--outline") for websites, Mastodon and anything
// unknown.
#pragma once

#include <string_view>

#include "interface/core/ui/region.h"

namespace lanternby {

bool hasBrandGlyph(std::string_view provider);
ui::Element providerGlyph(ui::Region& region, std::string_view provider, std::string_view baseClass);

}  // namespace lanternby
