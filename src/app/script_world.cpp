/*
 * Fills one Lua state with the script bindings of the subsystems by passing it to their register
 * functions in turn, engine bindings first; a new subsystem needs its own call here before scripts
 * can see its members.
 */
#include "app/script_world.h"

#include "boot/bindings.h"
#include "components/bindings.h"
#include "installer/bindings.h"
#include "net/socket_bindings.h"
#include "sdk/bindings.h"
#include "net/web_download_bindings.h"
#include "resources/bindings.h"
#include "script/engine_bindings.h"
#include "util/file_utils_bindings.h"

namespace app {

// Every subsystem that gives scripts members registers them here.
void RegisterAllBindings(lua_State* L) {
  script::RegisterEngineBindings(L);
  components::RegisterComponentBindings(L);
  sdk::RegisterSdkBindings(L);
  boot::RegisterBootBindings(L);
  installer::RegisterInstallerBindings(L);
  net::RegisterSocketBindings(L);
  net::RegisterWebDownloadBindings(L);
  resources::RegisterResourceBindings(L);
  util::RegisterUtilBindings(L);
}

}  // namespace app
