/*
 * Exposes SocketManager to Lua as C functions that read their arguments from the stack and return
 * how many results they pushed. Each callback is held twice: in Held(), for reading the property
 * back, and inside the std::function that SocketManager::update calls. Incoming payloads take
 * another path, into the table given to setup, while onRecv gets only the length. Scripts have to
 * call update regularly, since neither path runs without it.
 */
#include "net/socket_bindings.h"

#include "net/socket_manager.h"
#include "script/binding.h"
#include "script/byte_array.h"
#include "script/function_ref.h"

namespace net {
namespace {

using namespace script;

// The script handles behind the three callback properties; released with the state.
struct Callbacks {
  Function onConnect, onDisconnect, onRecv;
};
Callbacks& Held() {
  static Callbacks callbacks;
  return callbacks;
}

int Init(lua_State*) {
  SocketManager::init();
  return 0;
}
int Setup(lua_State* L) {
  Table table = Table::FromStack(L, 1);
  // The lambda keeps its own table handle, so payloads go into this table until setup replaces the
  // sink.
  SocketManager::setup([table](const std::uint8_t* bytes, int length) { table.RawSetBytes(bytes, static_cast<std::size_t>(length)); });
  return 0;
}
int Connect(lua_State* L) {
  SocketManager::connect(CheckString(L, 1), CheckInt(L, 2));
  return 0;
}
int Close(lua_State*) {
  SocketManager::close();
  return 0;
}
int Send(lua_State* L) {
  SocketManager::send(CheckInt(L, 1));
  return 0;
}
int Update(lua_State*) {
  SocketManager::update();
  return 0;
}
int Destroy(lua_State*) {
  SocketManager::destroy();
  return 0;
}
int ThreadRun(lua_State*) {
  SocketManager::threadRun();  // raises: scripts never run on the worker
  return 0;
}
int GetBufSend(lua_State* L) {
  // Only the address and size are passed on, which relies on the buffer never moving; send reads
  // its bytes from the same place.
  std::span<std::uint8_t> buf = SocketManager::getBufSend();
  ByteArray bytes;
  bytes.data = buf.data();
  bytes.size = buf.size();
  PushByteArray(L, bytes);
  return 1;
}

// The field is a template argument, so each property gets a plain function that Lua can call
// without extra data.
template <Function Callbacks::*Field>
int GetCallback(lua_State* L) {
  (Held().*Field).Push(L);
  return 1;
}

int SetOnConnect(lua_State* L) {
  Function fn = Function::FromStack(L, 1);
  Held().onConnect = fn;
  // An empty handle must become nullptr: a lambda around it would make the std::function
  // non-empty, and update would call it.
  SocketManager::onConnect = fn ? std::function<void()>([fn] { fn(); }) : nullptr;
  return 0;
}
int SetOnDisconnect(lua_State* L) {
  Function fn = Function::FromStack(L, 1);
  Held().onDisconnect = fn;
  SocketManager::onDisconnect = fn ? std::function<void()>([fn] { fn(); }) : nullptr;
  return 0;
}
int SetOnRecv(lua_State* L) {
  Function fn = Function::FromStack(L, 1);
  Held().onRecv = fn;
  // The length counts payload bytes without the header: a frame with L = 2 reports 3.
  SocketManager::onRecv = fn ? std::function<void(int)>([fn](int length) { fn(length); }) : nullptr;
  return 0;
}

}  // namespace

void RegisterSocketBindings(lua_State* L) {
  ClassBuilder(L, "SocketManager")
      .Static("init", Init)
      .Static("setup", Setup)
      .Static("connect", Connect)
      .Static("close", Close)
      .Static("send", Send)
      .Static("update", Update)
      .Static("destroy", Destroy)
      .Static("threadRun", ThreadRun)
      .Static("getBufSend", GetBufSend)
      .StaticProperty("onConnect", GetCallback<&Callbacks::onConnect>, SetOnConnect)
      .StaticProperty("onDisconnect", GetCallback<&Callbacks::onDisconnect>, SetOnDisconnect)
      .StaticProperty("onRecv", GetCallback<&Callbacks::onRecv>, SetOnRecv);
}

}  // namespace net
