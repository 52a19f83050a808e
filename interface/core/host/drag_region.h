// Drag regions: the elements by which a window is moved (the pill, the room's top bar, ...).
// Marking is an attribute; one listener per window, installed at start, turns a primary-button
// press on a marked element (not on a control inside it) into the host's window drag.
#pragma once

#include "interface/core/ui/element.h"
#include "interface/platform/platform.h"

namespace lanternby {

void markDragRegion(ui::Element element);
bool isDragRegion(const ui::Element& element);

// Inside the host: listens for pointerdown on the document and sends the start-drag command.
// In a browser it installs nothing (marked elements are then ordinary elements).
Registration installDragRegions(Platform& platform);

}  // namespace lanternby
