#include "components/bindings.h"

#include "components/bindings_internal.h"
#include "script/engine_bindings.h"

namespace components {

void RegisterComponentBindings(lua_State* L) {
  if (!script::FirstRegistration(L, "components")) return;
  script::RegisterEngineBindings(L);
  RegisterVectorBindings(L);
  RegisterEventRecordBindings(L);
  detail::RegisterLayoutBindings(L);
  detail::RegisterGraphicBindings(L);
  detail::RegisterSceneBindings(L);
  detail::RegisterAndroidBindings(L);
  detail::RegisterLuaBehaviourBindings(L);
  detail::RegisterEventerBindings(L);
  detail::RegisterScrollRectHelperBindings(L);
  detail::RegisterRawGraphicBindings(L);
  detail::RegisterCommonInterfaceBindings(L);
  detail::RegisterBurnToFadeOutBindings(L);
  detail::RegisterUIPolygonBindings(L);
}

}  // namespace components
