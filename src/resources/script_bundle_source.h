// Scripts served from the scripts bundle: the bundle named "lua" holds each module
// as a text asset named by its module path ("net/socket" for require "net.socket").
// Once a resource manager is up, the script loader asks this source before the
// package's "Lua" folder (RegisterResourceBindings adds it to each state); the bundle is read like any other (the data
// directory's copy wins over the package's) and read again after a scene switch unloaded it.
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <string>

namespace resources {

inline constexpr const char* kScriptBundleName = "lua";

// The module's source text, or nullopt when no resource manager is up, the
// scripts bundle cannot be read, or it lacks the module.
std::optional<std::string> ScriptFromBundle(const std::string& module);

}  // namespace resources
