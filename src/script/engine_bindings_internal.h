// The registration function of each file of the engine's script surface.
#pragma once

#include <lua.hpp>

namespace script {

void RegisterGameObjectBindings(lua_State* L);
void RegisterTimerBindings(lua_State* L);
void RegisterEngineAssetBindings(lua_State* L);

}  // namespace script
