// The registration function of each of the boot subsystem's bindings files.
#pragma once

#include <lua.hpp>

#include "script/adapt.h"

namespace boot {

void RegisterAppConstBindings(lua_State* L);
void RegisterDlcInfoBindings(lua_State* L);
void RegisterGameManagerBindings(lua_State* L);

}  // namespace boot
