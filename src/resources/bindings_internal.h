// The registration function of the resource manager's bindings, with asset types as
// adaptor values (script/asset_values.h). Main thread only.
#pragma once

#include <lua.hpp>

#include "script/asset_values.h"

namespace resources {

void RegisterResourceManagerBindings(lua_State* L);

}  // namespace resources
