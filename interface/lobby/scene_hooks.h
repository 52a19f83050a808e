// The lobby's live porthole and crossing, as the hooks the lobby plugs them in by. The decoded
// pictures are shared by every lobby these hooks serve.
#pragma once

#include "interface/lobby/lobby_hooks.h"
#include "interface/platform/platform.h"

namespace lanternby {

LobbyHooks sceneLobbyHooks(Platform& platform);

}  // namespace lanternby
