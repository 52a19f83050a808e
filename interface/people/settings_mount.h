// The settings panel as the app controller mounts it.
#pragma once

#include <memory>

#include "interface/app/screens.h"
#include "interface/people/people_services.h"

namespace lanternby {

// The panel over the request's body, for the identity of the request; nothing without the
// window's services.
std::unique_ptr<SettingsPanel> mountSettingsPanel(PeopleServices& people, SettingsRequest request);

}  // namespace lanternby
