// The script folders and switches that the script binding layer reads when it
// creates the script state. Set once, when first used.
#pragma once

#include <string>

namespace boot {

struct LuaConst {
  std::string luaDir;         // application data path + "/Lua"
  std::string bindingLuaDir;  // application data path + the binding layer's folder + "/Lua"
  std::string osDir = "Android";
  std::string luaResDir;  // "{data directory}/{osDir}/Lua"
  std::string zbsDir;     // luaResDir + "/mobdebug/"
  bool openLuaSocket = true;
  bool openLuaDebugger = false;

  // The values, computed on first use from the device's paths.
  static const LuaConst& Get();
};

// The binding layer's own folder below the application data path.
inline constexpr const char* kBindingFolder = "/Conch";

}  // namespace boot
