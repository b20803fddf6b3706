/*
 * Exposes SocketManager to scripts as a class of static members. Most entries bind the C++ member
 * directly, while setup and getBufSend go through small adapters that convert between script types
 * and the C++ ones. The callbacks are properties over the public static fields, so update calls
 * whatever those hold at that moment.
 */
#include "net/socket_manager_bindings.h"

#include "net/socket_manager.h"
#include "script/adapt.h"

namespace net {
namespace {

using namespace script;

void Setup(Table table) {
  // The lambda keeps its own copy of table because update runs it long after this call returned.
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
      .StaticProperty("onConnect", Variable<&SocketManager::onConnect>, SetVariable<&SocketManager::onConnect>)
      .StaticProperty("onDisconnect", Variable<&SocketManager::onDisconnect>, SetVariable<&SocketManager::onDisconnect>)
      .StaticProperty("onRecv", Variable<&SocketManager::onRecv>, SetVariable<&SocketManager::onRecv>);
}

}  // namespace net
