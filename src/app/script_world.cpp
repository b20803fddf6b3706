#include "app/script_world.h"

#include "script/engine_bindings.h"

namespace app {

void RegisterAllBindings(lua_State* L) {
  script::RegisterEngineBindings(L);
}

}  // namespace app
