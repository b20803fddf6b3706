// The file utilities' script surface: FileUtils (HelperManager and LZMA are not
// exposed to scripts).
#pragma once

#include <lua.hpp>

namespace util {

void RegisterUtilBindings(lua_State* L);

}  // namespace util
