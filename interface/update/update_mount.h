// The update card the start sequence creates: the host's updater inside the desktop host, the
// deployed web build in a browser.
#pragma once

#include "interface/app/screens.h"

namespace lanternby::update {

UpdateCardMount updateCardMount(Platform& platform);

}  // namespace lanternby::update
