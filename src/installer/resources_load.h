// Loading an asset of the package's built-in resources for scripts, asynchronously:
// the asset arrives on a later frame and is handed to a script function.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/core/task.h"
#include "script/function_ref.h"

namespace installer {

// Waits one frame, loads the built-in asset at `path` of the type named `typeName`
// ("TextAsset", "SpriteAtlas"; any other name loads a text asset), and calls
// `callback` with it, or with nil when there is no such asset.
engine::Task CoResourcesLoadAsync(std::string path, std::string typeName, script::Function callback);

}  // namespace installer
