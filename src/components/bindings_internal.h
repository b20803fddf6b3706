// The builder of component classes and the registration function of each component
// binding file.
#pragma once

#include <lua.hpp>

#include <vector>

#include "components/script_values.h"
#include "script/adapt.h"
#include "script/function_ref.h"

namespace components::detail {

// Builds the class of a component type T that derives from Component in scripts.
template <class T>
using ComponentClass = script::ClassBuilder<T, engine::Component>;

void RegisterLayoutBindings(lua_State* L);
void RegisterGraphicBindings(lua_State* L);
void RegisterSceneBindings(lua_State* L);
void RegisterAndroidBindings(lua_State* L);
void RegisterLuaBehaviourBindings(lua_State* L);
void RegisterEventerBindings(lua_State* L);
void RegisterScrollRectHelperBindings(lua_State* L);
void RegisterRawGraphicBindings(lua_State* L);
void RegisterCommonInterfaceBindings(lua_State* L);
void RegisterBurnToFadeOutBindings(lua_State* L);
void RegisterUIPolygonBindings(lua_State* L);

}  // namespace components::detail
