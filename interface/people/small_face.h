// The small face that stands for a person where there is no room for a portrait: their avatar
// picture, or their initials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interface/core/ui/region.h"
#include "interface/platform/intl.h"

namespace lanternby {

// "·" for a name with no words; otherwise the first letter of the first word, and of the last
// word when there are several, upper-cased for the device's locale.
std::string twoInitials(Intl& intl, std::string_view name);

// A span with the class, hidden from assistive technology, holding the avatar picture (empty alt
// text, not draggable) or the initials as text. Built by and owned with `region`.
ui::Element smallFace(ui::Region& region, Intl& intl, std::string_view className, std::string_view name,
                      const std::optional<std::string>& avatarUrl);

}  // namespace lanternby
