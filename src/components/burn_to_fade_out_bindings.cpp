// The script surface of BurnToFadeOut.
#include "components/bindings_internal.h"
#include "components/burn_to_fade_out.h"

namespace components::detail {

void RegisterBurnToFadeOutBindings(lua_State* L) {
  ComponentClass<BurnToFadeOut>(L, "BurnToFadeOut")
      .Component()
      .Property("alphaCutoff", script::Field<&BurnToFadeOut::alphaCutoff>)
      .Property("material", script::Fn<&BurnToFadeOut::material>);
}

}  // namespace components::detail
