// The script surface of the script-facing components: LuaBehaviour, ValueData,
// Eventer, ScrollRectHelper, RawGraphic, CommonInterface, BurnToFadeOut and
// UIPolygon, and the engine types that they hand to scripts or take from them
// (Vector2, Vector3, event and collision records, the UI widgets, cameras, meshes,
// textures and the Android class bridge).
#pragma once

#include <lua.hpp>

namespace components {

// Registers the classes in L. The engine's bindings (script/engine_bindings.h)
// must be registered first. Throws std::runtime_error if registration fails.
void RegisterComponentBindings(lua_State* L);

}  // namespace components
