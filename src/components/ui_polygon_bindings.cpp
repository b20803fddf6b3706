// The script surface of UIPolygon: an Image to scripts.
#include "components/bindings_internal.h"
#include "components/ui_polygon.h"

namespace components::detail {

void RegisterUIPolygonBindings(lua_State* L) {
  script::ClassBuilder<UIPolygon, engine::Image>(L, "UIPolygon").Component();
}

}  // namespace components::detail
