// The socket client's script surface: SocketManager's static members.
#pragma once

#include <lua.hpp>

namespace net {

void RegisterSocketBindings(lua_State* L);

}  // namespace net
