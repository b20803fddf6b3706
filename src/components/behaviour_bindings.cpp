// Bindings of LuaBehaviour, ValueData and Eventer.
#include "components/bindings_internal.h"
#include "components/eventer.h"
#include "components/lua_behaviour.h"
#include "script/state.h"

namespace components::detail {
namespace {

// Held by a shared pointer, so the script and a behaviour's values list can refer to the same
// object.
int NewValueData(lua_State* L) {
  script::PushShared(L, std::make_shared<ValueData>());
  return 1;
}

// Builds a new table on each read. Adding or removing entries in it does not change the behaviour
// until the table is assigned back, but the entries are the shared ValueData objects themselves,
// so edits to their fields take effect directly.
int Values(lua_State* L) {
  const auto& values = Self<LuaBehaviour>(L)->values;
  lua_createtable(L, static_cast<int>(values.size()), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    script::PushShared(L, values[i]);
    // Stores the value into the table below it and pops it; C++ index 0 becomes Lua index 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}
// Collects the new list in a local vector and assigns it only after every entry has passed, so a
// bad entry leaves the old values untouched. Assigning nil empties the list.
int SetValues(lua_State* L) {
  LuaBehaviour* b = Self<LuaBehaviour>(L);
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
        // Takes the entry off the stack before throwing, to keep it balanced, and replaces the
        // general error with one that names the entry, counted from 1 as in the script.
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

// Returns the bound table only if one is set and it belongs to the script state that L is part of;
// otherwise nil. A reference from another Lua state means nothing in this one and must not be
// pushed.
int BoundTable(lua_State* L) {
  const script::Table& t = Self<LuaBehaviour>(L)->component;
  script::ScriptState* s = script::ScriptState::Of(L);
  if (t && s && t.state() == s->L())
    t.Push(L);
  else
    lua_pushnil(L);
  return 1;
}
int SetBoundTable(lua_State* L) {
  LuaBehaviour* b = Self<LuaBehaviour>(L);
  // Assigning nil replaces the reference with an empty Table, which lets go of the old one.
  b->component = lua_isnil(L, 2) ? script::Table() : script::Table::FromStack(L, 2);
  return 0;
}

// Takes a component, an event kind and a function, in that order, and checks all three before
// anything is added.
int Add(lua_State* L) {
  auto* component = script::CheckObject<engine::Component>(L, 1);
  int kind = script::CheckInt(L, 2);
  // Checked before the cast below, so that no value outside the enumeration reaches Eventer: -1
  // and 17 are refused, 0 and 16 pass.
  if (kind < 0 || kind >= engine::kEventTriggerTypeCount)
    throw script::ScriptError("failed to add a UI event entry: " + std::to_string(kind) +
                              " is no UI event kind (0 to 16)");
  script::Callback action = script::Callback::FromStack(L, 3);
  // A nil argument gives an empty callback, which is refused here, when the script makes the
  // mistake, and not later when the event fires.
  if (!action) throw script::ScriptError("bad argument #3: expected function, got nil");
  // The callback is captured by value so that the entry keeps the function after Add returns. The
  // inner lambda pushes the single argument and returns the count 1; it holds data by reference,
  // so it must run while the event is being delivered.
  Eventer::add(*component, static_cast<engine::EventTriggerType>(kind), [action](engine::BaseEventData& data) {
    action.Call([&data](lua_State* S) {
      PushEventData(S, data);
      return 1;
    });
  });
  return 0;
}
// Takes the component alone; there is no kind or function argument to pick out a single entry.
int Remove(lua_State* L) {
  Eventer::remove(*script::CheckObject<engine::Component>(L, 1));
  return 0;
}
int IsOnUI(lua_State* L) {
  lua_pushboolean(L, Eventer::isOnUI());
  return 1;
}

}  // namespace

// ValueData is a plain class that scripts can construct, without a base; the other two derive from
// Component. The braces end each named builder before the next class begins.
void RegisterBehaviourBindings(lua_State* L) {
  script::ClassBuilder(L, "ValueData")
      .For<ValueData>()
      .Constructor(NewValueData)
      .Property("key", Get<&ValueData::key>, Set<&ValueData::key>)
      .Property("value", Get<&ValueData::value>, Set<&ValueData::value>)
      .Property("strValue", Get<&ValueData::strValue>, Set<&ValueData::strValue>)
      .Property("objValue", Get<&ValueData::objValue>, Set<&ValueData::objValue>)
      .Property("boolValue", Get<&ValueData::boolValue>, Set<&ValueData::boolValue>)
      .Property("type", Get<&ValueData::type>, Set<&ValueData::type>);
  {
    script::ClassBuilder b(L, "LuaBehaviour", "Component");
    // Most fields go through the Get and Set templates. The properties values and component use
    // the functions above, because one converts a whole list and the other checks which state owns
    // the table.
    ComponentClass<LuaBehaviour>(b)
        .Property("onStart", Get<&LuaBehaviour::onStart>, Set<&LuaBehaviour::onStart>)
        .Property("onEnable", Get<&LuaBehaviour::onEnable>, Set<&LuaBehaviour::onEnable>)
        .Property("onDisable", Get<&LuaBehaviour::onDisable>, Set<&LuaBehaviour::onDisable>)
        .Property("onUpdate", Get<&LuaBehaviour::onUpdate>, Set<&LuaBehaviour::onUpdate>)
        .Property("onLateUpdate", Get<&LuaBehaviour::onLateUpdate>, Set<&LuaBehaviour::onLateUpdate>)
        .Property("onFixedUpdate", Get<&LuaBehaviour::onFixedUpdate>, Set<&LuaBehaviour::onFixedUpdate>)
        .Property("onDestroy", Get<&LuaBehaviour::onDestroy>, Set<&LuaBehaviour::onDestroy>)
        .Property("onValueChanged", Get<&LuaBehaviour::onValueChanged>, Set<&LuaBehaviour::onValueChanged>)
        .Property("values", Values, SetValues)
        .Property("luaPath", Get<&LuaBehaviour::luaPath>, Set<&LuaBehaviour::luaPath>)
        .Property("component", BoundTable, SetBoundTable);
  }
  {
    script::ClassBuilder b(L, "Eventer", "Component");
    // The static functions read their component from argument 1, so scripts call them with a dot,
    // as in Eventer.add(c, kind, f). A colon call would put Eventer itself in that place.
    ComponentClass<Eventer>(b)
        .Static("add", Add)
        .Static("remove", Remove)
        .Static("isOnUI", IsOnUI)
        .Property("onMouseDown", Get<&Eventer::onMouseDown>, Set<&Eventer::onMouseDown>)
        .Property("onMouseDrag", Get<&Eventer::onMouseDrag>, Set<&Eventer::onMouseDrag>)
        .Property("onMouseUp", Get<&Eventer::onMouseUp>, Set<&Eventer::onMouseUp>)
        .Property("onMouseClick", Get<&Eventer::onMouseClick>, Set<&Eventer::onMouseClick>)
        .Property("onCollisionEnter", Get<&Eventer::onCollisionEnter>, Set<&Eventer::onCollisionEnter>)
        .Property("onCollisionExit", Get<&Eventer::onCollisionExit>, Set<&Eventer::onCollisionExit>)
        .Property("onCollisionStay", Get<&Eventer::onCollisionStay>, Set<&Eventer::onCollisionStay>);
  }
}

}  // namespace components::detail
