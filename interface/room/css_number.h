// The room's inline-style numbers are the interface's (interface/core/ui/css_number.h).
#pragma once

#include "interface/core/ui/css_number.h"

namespace lanternby::room {

using ui::cssNumber;
using ui::cssPx;

}  // namespace lanternby::room
