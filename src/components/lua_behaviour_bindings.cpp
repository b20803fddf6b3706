// The script surface of LuaBehaviour and of the ValueData records it keeps.
#include "components/bindings_internal.h"
#include "components/lua_behaviour.h"

namespace components::detail {
namespace {

using script::Field;
using script::Fn;

// Shared ownership lets a record live on in a script's variable after the component drops it from
// `values`, and the other way round.
std::shared_ptr<ValueData> NewValueData() { return std::make_shared<ValueData>(); }

// nil empties the list.
void SetValues(LuaBehaviour& b, std::optional<std::vector<std::shared_ptr<ValueData>>> values) {
  // nil arrives as an empty optional. A list that was given replaces the old one as a whole,
  // nothing is merged, and the moves avoid copying the vector.
  b.values = std::move(values).value_or(std::vector<std::shared_ptr<ValueData>>{});
}
// nil unbinds the table.
void SetBoundTable(LuaBehaviour& b, std::optional<script::Table> table) {
  // With an empty table bound, the component keeps its callbacks; only the argument they are
  // called with changes.
  b.component = std::move(table).value_or(script::Table());
}

}  // namespace

void RegisterLuaBehaviourBindings(lua_State* L) {
  // Scripts can construct a ValueData themselves, which is how they get records to put into
  // "values"; LuaBehaviour below registers no constructor here.
  script::ClassBuilder<ValueData>(L, "ValueData")
      .Constructor(Fn<&NewValueData>)
      .Property("key", Field<&ValueData::key>)
      .Property("value", Field<&ValueData::value>)
      .Property("strValue", Field<&ValueData::strValue>)
      .Property("objValue", Field<&ValueData::objValue>)
      .Property("boolValue", Field<&ValueData::boolValue>)
      .Property("type", Field<&ValueData::type>);
  // Each lifecycle method looks at its member when it runs, so a callback assigned or replaced
  // later counts from the next such moment. "values" and "component" are read directly but written
  // through the setters above, for the sake of nil.
  ComponentClass<LuaBehaviour>(L, "LuaBehaviour")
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
      .Property("component", script::Getter<&LuaBehaviour::component>, Fn<&SetBoundTable>);
}

}  // namespace components::detail
