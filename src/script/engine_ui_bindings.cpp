// The engine's UI widgets as scripts know them: Text, Image, Canvas and CanvasScaler.
#include "engine/ui/ui.h"
#include "script/adapt.h"
#include "script/engine_bindings_internal.h"
#include "script/number_text.h"

namespace script {
namespace {

// A number given as text is written as scripts print it.
int SetText(lua_State* L) {
  Check<engine::Text*>(L, 1)->text = lua_type(L, 2) == LUA_TNUMBER ? NumberText(lua_tonumber(L, 2)) : CheckString(L, 2);
  return 0;
}

template <class T>
ClassBuilder& Widget(ClassBuilder&& b) {
  return ComponentClass<T>(b);
}

}  // namespace

void RegisterEngineUiBindings(lua_State* L) {
  Widget<engine::Text>(ClassBuilder(L, "Text", "Component")).Property("text", Getter<&engine::Text::text>, SetText);
  Widget<engine::Image>(ClassBuilder(L, "Image", "Component"))
      .Property("fillAmount", Field<&engine::Image::fillAmount>)
      .Property("material", Fn<&engine::Image::material>)
      .Method("CreateOwnMaterial", Fn<&engine::Image::CreateOwnMaterial>);
  Widget<engine::Canvas>(ClassBuilder(L, "Canvas", "Component"));
  Widget<engine::CanvasScaler>(ClassBuilder(L, "CanvasScaler", "Component"))
      .Property("matchWidthOrHeight", Field<&engine::CanvasScaler::matchWidthOrHeight>);
}

}  // namespace script
