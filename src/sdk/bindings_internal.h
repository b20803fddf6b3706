// The registration functions of the SDK's script classes, one per bindings file,
// and the constructor of the SDK records. Main thread only.
#pragma once

#include <lua.hpp>

#include <memory>

namespace sdk::bindings {

void RegisterRecords(lua_State* L);
void RegisterCustomMessage(lua_State* L);
void RegisterChannel(lua_State* L);
void RegisterVoice(lua_State* L);
void RegisterIosAndStandIn(lua_State* L);

// `Name.New()`: a fresh record with its defaults.
template <class R>
std::shared_ptr<R> NewRecord() {
  return std::make_shared<R>();
}

}  // namespace sdk::bindings
