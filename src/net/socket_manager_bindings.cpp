#include "net/socket_manager_bindings.h"

#include "engine/core/run_state.h"
#include "net/socket_manager.h"
#include "script/adapt.h"

namespace net {
namespace {

using namespace script;

// The script handles behind the three callback properties; released with the state.
struct Callbacks {
  Function onConnect, onDisconnect, onRecv;
};
Callbacks& Held() {
  static Callbacks callbacks;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { callbacks = {}; });
  return callbacks;
}

void Setup(Table table) {
  SocketManager::setup(
      [table](const std::uint8_t* bytes, int length) { table.RawSetBytes(bytes, static_cast<std::size_t>(length)); });
}
ByteArray GetBufSend() {
  std::span<std::uint8_t> buf = SocketManager::getBufSend();
  ByteArray bytes;
  bytes.data = buf.data();
  bytes.size = buf.size();
  return bytes;
}

template <Function Callbacks::*F>
Function GetCallback() {
  return Held().*F;
}
void SetOnConnect(Function fn) {
  Held().onConnect = fn;
  SocketManager::onConnect = fn ? std::function<void()>([fn] { fn(); }) : nullptr;
}
void SetOnDisconnect(Function fn) {
  Held().onDisconnect = fn;
  SocketManager::onDisconnect = fn ? std::function<void()>([fn] { fn(); }) : nullptr;
}
void SetOnRecv(Function fn) {
  Held().onRecv = fn;
  SocketManager::onRecv = fn ? std::function<void(int)>([fn](int length) { fn(length); }) : nullptr;
}

}  // namespace

void RegisterSocketBindings(lua_State* L) {
  if (!FirstRegistration(L, "socket")) return;
  ClassBuilder<>(L, "SocketManager")
      .Static("init", Fn<&SocketManager::init>)
      .Static("setup", Fn<&Setup>)
      .Static("connect", Fn<&SocketManager::connect>)
      .Static("close", Fn<&SocketManager::close>)
      .Static("send", Fn<&SocketManager::send>)
      .Static("update", Fn<&SocketManager::update>)
      .Static("destroy", Fn<&SocketManager::destroy>)
      .Static("threadRun", Fn<&SocketManager::threadRun>)  // raises: scripts never run on the worker
      .Static("getBufSend", Fn<&GetBufSend>)
      .StaticProperty("onConnect", Fn<&GetCallback<&Callbacks::onConnect>>, Fn<&SetOnConnect>)
      .StaticProperty("onDisconnect", Fn<&GetCallback<&Callbacks::onDisconnect>>, Fn<&SetOnDisconnect>)
      .StaticProperty("onRecv", Fn<&GetCallback<&Callbacks::onRecv>>, Fn<&SetOnRecv>);
}

}  // namespace net
