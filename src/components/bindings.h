// The script surface of the script-facing components: LuaBehaviour, ValueData,
// Eventer, ScrollRectHelper, RawGraphic, CommonInterface, BurnToFadeOut and
// UIPolygon, and the engine types that they hand to scripts or take from them
// (Vector2, Vector3, event and collision records, the UI widgets, cameras, meshes
// and the Android class bridge), one file per part: layout_bindings.cpp
// (RectTransform, Canvas, CanvasScaler, ScrollRect), graphic_bindings.cpp (Image,
// Text, RawImage), scene_bindings.cpp (EventSystem, GraphicRaycaster,
// PolygonCollider2D, Camera, Grayscale, Mesh), android_bindings.cpp, and one
// <component>_bindings.cpp for each component.
#pragma once

#include <lua.hpp>

namespace components {

// Registers the classes in L, and the engine's (script/engine_bindings.h) they build
// on, once per state (later calls do nothing). Throws engine::Error if registration
// fails.
void RegisterComponentBindings(lua_State* L);

}  // namespace components
