// The script surface of AppConst: static properties only.
#include "boot/app_const.h"
#include "boot/bindings_internal.h"

namespace boot {

// LuaAbName alone is given a setter, so it is the one value here that scripts can assign. The
// addresses and storage paths are bound as functions, not as values taken at registration.
void RegisterAppConstBindings(lua_State* L) {
  using namespace script;
  ClassBuilder<>(L, "AppConst")
      .StaticProperty("LuaAbName", Variable<&AppConst::LuaAbName>, SetVariable<&AppConst::LuaAbName>)
      .StaticProperty("ExtName", Variable<&AppConst::ExtName>)
      .StaticProperty("WebServer", Fn<&AppConst::WebServer>)
      .StaticProperty("WebServerApk", Fn<&AppConst::WebServerApk>)
      .StaticProperty("ExternalStorage", Fn<&AppConst::ExternalStorage>)
      .StaticProperty("InternalStorage", Fn<&AppConst::InternalStorage>);
}

}  // namespace boot
