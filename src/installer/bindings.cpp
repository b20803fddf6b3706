/*
 * Adds the installer's script members to a Lua state, stopping early when that state already has
 * them.
 */
#include "installer/bindings.h"

#include "boot/bindings.h"
#include "installer/bindings_internal.h"

namespace installer {

void RegisterInstallerBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "installer")) return;
  boot::RegisterBootBindings(L);
  RegisterFileHashBindings(L);
  RegisterGameManagerBindings(L);
  RegisterUtilBindings(L);
}

}  // namespace installer
