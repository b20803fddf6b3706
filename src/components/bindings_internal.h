// Helpers shared by the component binding files: vector lists with the errors
// scripts see, and the registration function of each file.
#pragma once

#include <lua.hpp>

#include <vector>

#include "components/script_values.h"
#include "script/adapt.h"
#include "script/function_ref.h"

namespace components::detail {

// Reads a sequence table of vectors; throws script::ScriptError unless it is a
// table of `count` vectors (any count when count < 0).
std::vector<engine::Vector2> CheckVector2List(lua_State* L, int idx, int count, const char* what);
std::vector<engine::Vector3> CheckVector3List(lua_State* L, int idx, int count, const char* what);

void RegisterWidgetBindings(lua_State* L);
void RegisterLayoutBindings(lua_State* L);
void RegisterLuaBehaviourBindings(lua_State* L);
void RegisterEventerBindings(lua_State* L);
void RegisterScrollRectHelperBindings(lua_State* L);
void RegisterRawGraphicBindings(lua_State* L);
void RegisterCommonInterfaceBindings(lua_State* L);
void RegisterBurnToFadeOutBindings(lua_State* L);
void RegisterUIPolygonBindings(lua_State* L);

}  // namespace components::detail
