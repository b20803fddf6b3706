// The engine's own script surface: Debug, Application, Time, Timer, GameObject,
// Component, the assets the engine itself knows (TextAsset, Texture2D, Material),
// Task, Queue and HashSet. The UI widgets' surface is the components' (see
// components/bindings.h).
#pragma once

#include <lua.hpp>

namespace script {

// Registers the engine's classes in L's state (once; later calls do nothing).
void RegisterEngineBindings(lua_State* L);

}  // namespace script
