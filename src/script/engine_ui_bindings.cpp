// The engine's UI widgets as scripts know them: Text, Image, Canvas and CanvasScaler.
#include "engine/ui/ui.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"
#include "script/number_text.h"

namespace script {
namespace {

// A number given as text is written as scripts print it.
int SetText(lua_State* L) {
  Check<engine::Text*>(L, 1)->text =
      lua_type(L, 2) == LUA_TNUMBER ? NumberText(lua_tonumber(L, 2)) : Check<std::string>(L, 2);
  return 0;
}

}  // namespace

void RegisterEngineUiBindings(lua_State* L) {
  ClassBuilder<engine::Text, engine::Component>(L, "Text").Component().Property("text", Getter<&engine::Text::text>,
                                                                                Fn<&SetText>);
  ClassBuilder<engine::Image, engine::Component>(L, "Image")
      .Component()
      .Property("fillAmount", Field<&engine::Image::fillAmount>)
      .Property("material", Fn<&engine::Image::material>)
      .Method("CreateOwnMaterial", Fn<&engine::Image::CreateOwnMaterial>);
  ClassBuilder<engine::Canvas, engine::Component>(L, "Canvas").Component();
  ClassBuilder<engine::CanvasScaler, engine::Component>(L, "CanvasScaler")
      .Component()
      .Property("matchWidthOrHeight", Field<&engine::CanvasScaler::matchWidthOrHeight>);
}

}  // namespace script
