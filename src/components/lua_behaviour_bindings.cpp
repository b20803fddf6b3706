// The script surface of LuaBehaviour and of the ValueData records it keeps.
#include "components/bindings_internal.h"
#include "components/lua_behaviour.h"
#include "script/state.h"

namespace components::detail {
namespace {

using script::Field;
using script::Fn;

std::shared_ptr<ValueData> NewValueData() { return std::make_shared<ValueData>(); }

int SetValues(lua_State* L) {
  LuaBehaviour* b = script::Check<LuaBehaviour*>(L, 1);
  std::vector<std::shared_ptr<ValueData>> values;
  if (!lua_isnil(L, 2)) {
    script::CheckTable(L, 2);
    int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, 2, i);
      std::shared_ptr<ValueData> v;
      try {
        v = script::CheckSharedPtrOf<ValueData>(L, lua_gettop(L));
      } catch (const script::ScriptError&) {
        lua_pop(L, 1);
        throw script::ScriptError("failed to set 'values': entry " + std::to_string(i) + " is not a ValueData");
      }
      lua_pop(L, 1);
      values.push_back(std::move(v));
    }
  }
  b->values = std::move(values);
  return 0;
}

int BoundTable(lua_State* L) {
  const script::Table& t = script::Check<LuaBehaviour*>(L, 1)->component;
  script::ScriptState* s = script::ScriptState::Of(L);
  if (t && s && t.state() == s->L())
    t.Push(L);
  else
    lua_pushnil(L);
  return 1;
}
int SetBoundTable(lua_State* L) {
  script::Check<LuaBehaviour*>(L, 1)->component = lua_isnil(L, 2) ? script::Table() : script::Table::FromStack(L, 2);
  return 0;
}

}  // namespace

void RegisterLuaBehaviourBindings(lua_State* L) {
  script::ClassBuilder<ValueData>(L, "ValueData")
      .Constructor(Fn<&NewValueData>)
      .Property("key", Field<&ValueData::key>)
      .Property("value", Field<&ValueData::value>)
      .Property("strValue", Field<&ValueData::strValue>)
      .Property("objValue", Field<&ValueData::objValue>)
      .Property("boolValue", Field<&ValueData::boolValue>)
      .Property("type", Field<&ValueData::type>);
  script::ClassBuilder<LuaBehaviour, engine::Component>(L, "LuaBehaviour")
      .Component()
      .Property("onStart", Field<&LuaBehaviour::onStart>)
      .Property("onEnable", Field<&LuaBehaviour::onEnable>)
      .Property("onDisable", Field<&LuaBehaviour::onDisable>)
      .Property("onUpdate", Field<&LuaBehaviour::onUpdate>)
      .Property("onLateUpdate", Field<&LuaBehaviour::onLateUpdate>)
      .Property("onFixedUpdate", Field<&LuaBehaviour::onFixedUpdate>)
      .Property("onDestroy", Field<&LuaBehaviour::onDestroy>)
      .Property("onValueChanged", Field<&LuaBehaviour::onValueChanged>)
      .Property("values", script::Getter<&LuaBehaviour::values>, Fn<&SetValues>)
      .Property("luaPath", Field<&LuaBehaviour::luaPath>)
      .Property("component", Fn<&BoundTable>, Fn<&SetBoundTable>);
}

}  // namespace components::detail
