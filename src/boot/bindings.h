// The boot subsystem's script surface: AppConst, DLCInfo and GameManager.
#pragma once

#include <lua.hpp>

namespace boot {

void RegisterBootBindings(lua_State* L);

}  // namespace boot
