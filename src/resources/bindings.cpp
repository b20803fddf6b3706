#include "resources/bindings.h"

#include "resources/bindings_internal.h"
#include "resources/script_bundle_source.h"
#include "script/engine_bindings.h"
#include "script/state.h"

namespace resources {

void RegisterResourceBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "resources")) return;
  script::RegisterEngineBindings(L);
  // Modules come from the scripts bundle first, once a resource manager is up.
  if (script::ScriptState* state = script::ScriptState::Of(L)) state->AddModuleSource(ScriptFromBundle);
  RegisterResourceManagerBindings(L);
}

}  // namespace resources
