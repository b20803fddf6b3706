// The engine's own script surface: Debug, Application, Time, Timer, GameObject,
// Component and the UI widgets (Text, Image, Canvas, CanvasScaler), and Task.
#pragma once

#include <lua.hpp>

namespace script {

// Registers the engine's classes in L.
void RegisterEngineBindings(lua_State* L);

}  // namespace script
