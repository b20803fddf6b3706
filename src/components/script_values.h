// The engine values that components hand to scripts and read from them: vectors
// (Lua tables with fields x, y and z and the metatable of Vector2 or Vector3),
// UI event records and collision records (shared with scripts).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <memory>

#include "engine/core/vector.h"
#include "script/adapt.h"

namespace engine {
class BaseEventData;
class Collision;
}  // namespace engine

namespace components {

void PushVector2(lua_State* L, engine::Vector2 v);
void PushVector3(lua_State* L, engine::Vector3 v);
// Reads a 2-vector: a table whose fields x and y are numbers (read raw). False otherwise.
bool ToVector2(lua_State* L, int idx, engine::Vector2* out);
// As ToVector2, but throws script::ScriptError naming the argument.
engine::Vector2 CheckVector2(lua_State* L, int idx);
// Reads a 3-vector: a table whose fields x, y and z are numbers (z may be absent
// and is then 0). Throws script::ScriptError otherwise.
engine::Vector3 CheckVector3(lua_State* L, int idx);

// Pushes an event record as PointerEventData or BaseEventData (the same record
// pushes the same script object while scripts hold it).
void PushEventData(lua_State* L, engine::BaseEventData& data);
// Pushes a collision record as Collision (3D) or Collision2D.
void PushCollision(lua_State* L, const std::shared_ptr<engine::Collision>& collision);

// Registers Vector2 and Vector3.
void RegisterVectorBindings(lua_State* L);
// Registers BaseEventData, PointerEventData, Collision and Collision2D.
void RegisterEventRecordBindings(lua_State* L);

}  // namespace components

// Vectors as adaptor values (script/adapt.h).
namespace script {
template <>
struct Traits<engine::Vector2> {
  static constexpr const char* kName = "Vector2";
  static void Push(lua_State* L, engine::Vector2 v) { components::PushVector2(L, v); }
  static engine::Vector2 Check(lua_State* L, int idx) { return components::CheckVector2(L, idx); }
};
template <>
struct Traits<engine::Vector3> {
  static constexpr const char* kName = "Vector3";
  static void Push(lua_State* L, engine::Vector3 v) { components::PushVector3(L, v); }
  static engine::Vector3 Check(lua_State* L, int idx) { return components::CheckVector3(L, idx); }
};
}  // namespace script
