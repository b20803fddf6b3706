// The registration function of each of the installer's bindings files.
#pragma once

#include <lua.hpp>

#include "script/adapt.h"

namespace installer {

void RegisterFileHashBindings(lua_State* L);
void RegisterGameManagerBindings(lua_State* L);
void RegisterUtilBindings(lua_State* L);

}  // namespace installer
