/*
 * Registers the engine's bindings and then boot's own, skipping a Lua state already served.
 */
#include "boot/bindings.h"

#include "boot/bindings_internal.h"
#include "script/engine_bindings.h"

namespace boot {

void RegisterBootBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "boot")) return;
  script::RegisterEngineBindings(L);
  RegisterAppConstBindings(L);
  RegisterDlcInfoBindings(L);
  RegisterGameManagerBindings(L);
}

}  // namespace boot
