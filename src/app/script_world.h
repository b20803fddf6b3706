// What every script world of the shell needs: the main script state with every
// subsystem's bindings registered, and the list of those subsystems.
#pragma once

#include <memory>

#include "script/state.h"

namespace app {

// Registers the bindings of every subsystem in the state (the one list of them).
void RegisterAllBindings(lua_State* L);

}  // namespace app
