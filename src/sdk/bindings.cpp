/*
 * Registers the SDK's script classes in one Lua state by calling five group functions in turn.
 */
#include "sdk/bindings.h"

#include "sdk/bindings_internal.h"

namespace sdk {

void RegisterSdkBindings(lua_State* L) {
  bindings::RegisterRecords(L);
  bindings::RegisterCustomMessage(L);
  bindings::RegisterChannel(L);
  bindings::RegisterVoice(L);
  bindings::RegisterIosAndStandIn(L);
}

}  // namespace sdk
