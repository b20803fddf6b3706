// Helpers shared by the component binding files: typed access to `self`, and
// field getters and setters generated from member pointers.
#pragma once

#include <lua.hpp>

#include <functional>
#include <string>
#include <type_traits>

#include "script/callback.h"
#include "components/script_values.h"
#include "engine/core/game_object.h"
#include "script/binding.h"

namespace components::detail {

// The object at idx as a T: an engine object (checked alive) or a shared object.
template <class T>
T* Self(lua_State* L, int idx = 1) {
  if constexpr (std::is_base_of_v<engine::Object, T>)
    return script::CheckObject<T>(L, idx);
  else
    return script::CheckShared<T>(L, idx);
}

inline void PushValue(lua_State* L, float v) { lua_pushnumber(L, v); }
inline void PushValue(lua_State* L, int v) { lua_pushinteger(L, v); }
inline void PushValue(lua_State* L, bool v) { lua_pushboolean(L, v); }
inline void PushValue(lua_State* L, const std::string& v) { script::PushString(L, v); }
inline void PushValue(lua_State* L, engine::Vector2 v) { PushVector2(L, v); }
inline void PushValue(lua_State* L, engine::Vector3 v) { PushVector3(L, v); }
inline void PushValue(lua_State* L, engine::ObjectHandle h) { script::PushObject(L, engine::Resolve(h)); }
inline void PushValue(lua_State* L, const script::Callback& v) { v.Push(L); }

inline void ReadValue(lua_State* L, int idx, float& v) { v = static_cast<float>(script::CheckNumber(L, idx)); }
inline void ReadValue(lua_State* L, int idx, int& v) { v = script::CheckInt(L, idx); }
inline void ReadValue(lua_State* L, int idx, bool& v) { v = script::CheckBool(L, idx); }
inline void ReadValue(lua_State* L, int idx, std::string& v) { v = script::CheckString(L, idx); }
inline void ReadValue(lua_State* L, int idx, engine::Vector2& v) { v = CheckVector2(L, idx); }
inline void ReadValue(lua_State* L, int idx, engine::Vector3& v) { v = CheckVector3(L, idx); }
inline void ReadValue(lua_State* L, int idx, engine::ObjectHandle& v) {
  engine::Object* o = script::CheckEngineObject(L, idx, true);
  v = o ? o->handle() : engine::ObjectHandle{};
}
inline void ReadValue(lua_State* L, int idx, script::Callback& v) { v = script::Callback::FromStack(L, idx); }

template <class>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Class = T;
};

// Bound getter and setter of a data member: Get<&T::field>, Set<&T::field>.
template <auto Field>
int Get(lua_State* L) {
  PushValue(L, Self<typename MemberOf<decltype(Field)>::Class>(L)->*Field);
  return 1;
}
template <auto Field>
int Set(lua_State* L) {
  ReadValue(L, 2, Self<typename MemberOf<decltype(Field)>::Class>(L)->*Field);
  return 0;
}

// Makes the class being built the script class of component type T, so that
// go:AddComponent(Class) and go:GetComponent(Class) work.
template <class T>
script::ClassBuilder& ComponentClass(script::ClassBuilder& b) {
  return b.template For<T>().Component(
      [](engine::GameObject* go) -> engine::Component* { return go->AddComponent<T>(); },
      [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<T>(); });
}

// Reads a sequence table of vectors; throws script::ScriptError unless it is a
// table of `count` vectors (any count when count < 0).
std::vector<engine::Vector2> CheckVector2List(lua_State* L, int idx, int count, const char* what);
std::vector<engine::Vector3> CheckVector3List(lua_State* L, int idx, int count, const char* what);
template <class It>
void PushVectorList(lua_State* L, It begin, It end) {
  lua_newtable(L);
  int i = 0;
  for (It at = begin; at != end; ++at) {
    PushValue(L, *at);
    lua_rawseti(L, -2, ++i);
  }
}

void RegisterWidgetBindings(lua_State* L);
void RegisterLayoutBindings(lua_State* L);
void RegisterBehaviourBindings(lua_State* L);
void RegisterHelperBindings(lua_State* L);

}  // namespace components::detail
