// Keeps Tab and Shift+Tab inside a dialog: the focus moves to the next (or previous) enabled
// control of the container, wrapping around at the ends, and enters it from outside.
#pragma once

#include "interface/core/ui/element.h"
#include "interface/platform/dom.h"

namespace lanternby {

void cycleFocus(Dom& dom, const ui::Element& container, DomEvent& event);

}  // namespace lanternby
