/*
 * Registers the SDK's script classes once per Lua state; a repeated call returns early. Engine
 * bindings go first because the SDK classes need them.
 */
#include "sdk/bindings.h"

#include "script/binding.h"
#include "script/engine_bindings.h"
#include "sdk/bindings_internal.h"

namespace sdk {

void RegisterSdkBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "sdk")) return;
  script::RegisterEngineBindings(L);
  bindings::RegisterRecords(L);
  bindings::RegisterCustomMessage(L);
  bindings::RegisterChannel(L);
  bindings::RegisterVoice(L);
  bindings::RegisterIosAndStandIn(L);
}

}  // namespace sdk
