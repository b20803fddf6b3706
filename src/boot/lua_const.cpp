/*
 * Builds the script folder paths from the device's paths inside a function-local static, so the
 * first call fixes them for the rest of the run.
 */
#include "boot/lua_const.h"

#include <fmt/format.h>

#include "boot/app_const.h"
#include "engine/platform/device.h"

namespace boot {

const LuaConst& LuaConst::Get() {
  static const LuaConst values = [] {
    LuaConst c;
    const std::string& dataPath = engine::Device().dataPath;
    c.luaDir = dataPath + "/Lua";
    // kBindingFolder brings its own leading slash: data path "/d" gives "/d/Conch/Lua".
    c.bindingLuaDir = dataPath + kBindingFolder + "/Lua";
    c.luaResDir = fmt::format("{0}/{1}/Lua", AppConst::ExternalStorage(), c.osDir);
    // Built from luaResDir, so it must follow the line above.
    c.zbsDir = c.luaResDir + "/mobdebug/";
    return c;
  }();
  return values;
}

}  // namespace boot
