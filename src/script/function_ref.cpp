/*
 * Keeps script values alive for C++ through registry references and runs script calls in protected
 * mode with a traceback. MakeRef stores a value in the registry, and the copies of a Table or
 * Function share that one Ref, whose destructor frees the slot. The alive flag shared with the
 * ScriptState decides whether a handle may still touch the state. Errors go through
 * TracebackMessage, which joins message and traceback into one string, and LogScriptError splits
 * that string again for the log.
 */
#include "script/function_ref.h"

#include "engine/core/log.h"
#include "script/binding.h"
#include "script/state.h"

namespace script {
namespace detail {

Ref::~Ref() {
  // Once the state is closed L must not be used, and the registry has gone with it.
  if (*alive) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

std::shared_ptr<Ref> MakeRef(lua_State* L, int idx) {
  ScriptState* s = ScriptState::Of(L);
  if (!s) throw ScriptError("failed to hold a script value: the script state is not managed");
  lua_pushvalue(L, idx);
  // luaL_ref pops what it stores, so it is given the copy pushed above and the caller's stack
  // stays as it was.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Holds the state's main thread rather than L, which may be a coroutine that is collected before
  // the handle is released.
  return std::make_shared<Ref>(s->L(), ref, s->aliveFlag(), s->messageHandler());
}

}  // namespace detail

int TracebackMessage(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  // An error value that is neither string nor number has no text, so its type name stands in.
  std::string text = msg ? msg : luaL_typename(L, 1);
  // Level 1 leaves this handler itself out of the traceback.
  luaL_traceback(L, L, nullptr, 1);
  text += "\n";
  text += lua_tostring(L, -1);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

namespace {
char kHandlerKey;  // registry key of the state's message handler
}  // namespace

MessageHandler InstallMessageHandler(lua_State* L) {
  lua_pushcfunction(L, TracebackMessage);
  lua_pushlightuserdata(L, &kHandlerKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // luaL_ref takes this second copy; the first stays on the stack and so fills kHandlerSlot.
  lua_pushvalue(L, -1);
  MessageHandler handler;
  handler.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  handler.identity = lua_topointer(L, -1);
  return handler;
}

int detail::PushHandler(lua_State* L) {
  lua_pushlightuserdata(L, &kHandlerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {  // a state that keeps none
    lua_pop(L, 1);
    lua_pushcfunction(L, TracebackMessage);
  }
  return lua_gettop(L);
}

int CallWithTraceback(lua_State* L, int nargs, int nresults) {
  // The index of the function: with 5 values on the stack and 2 arguments it is 3, the arguments
  // being 4 and 5.
  int fn = lua_gettop(L) - nargs;
  ScriptState* s = ScriptState::WithMainThread(L);
  // The slot serves only when it lies below the function and really holds the handler; in a script
  // frame it may be an ordinary argument.
  if (fn > kHandlerSlot && s && detail::HandlerInSlot(L, s->messageHandler().identity))
    return lua_pcall(L, nargs, nresults, kHandlerSlot);
  detail::PushHandler(L);
  // The handler takes the function's place and moves it up by one. After the call it is removed,
  // so only the results or the error message remain from that index on.
  lua_insert(L, fn);
  int rc = lua_pcall(L, nargs, nresults, fn);
  lua_remove(L, fn);
  return rc;
}

bool ProtectedCall(lua_State* L, int nargs, int nresults) {
  if (CallWithTraceback(L, nargs, nresults) == 0) return true;
  LogScriptError(L);
  return false;
}

void LogScriptError(lua_State* L) {
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "script error";
  lua_pop(L, 1);
  // Cuts "a.lua:3: bad\nstack traceback:..." into "a.lua:3: bad" and the part from "stack
  // traceback:" on; the +1 below skips the newline.
  std::size_t cut = text.find("\nstack traceback:");
  std::string message = cut == std::string::npos ? text : text.substr(0, cut);
  std::string stack = cut == std::string::npos ? std::string("stack traceback: (none)") : text.substr(cut + 1);
  engine::Log(engine::LogType::Error, message, stack);
}

Table Table::FromStack(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) BadArgument(L, idx, "table");
  Table t;
  t.ref_ = detail::MakeRef(L, idx);
  return t;
}

namespace detail {
// Pushes the value of `ref` onto L when L belongs to its open state, else nil.
void PushRef(lua_State* L, const std::shared_ptr<Ref>& ref) {
  lua_State* own = ref ? ref->Live() : nullptr;
  ScriptState* s = own ? ScriptState::Of(L) : nullptr;
  // Main threads are compared, so a coroutine of the same state also receives the value.
  if (s && s->L() == own)
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref->ref);
  else
    lua_pushnil(L);
}
}  // namespace detail

void Table::Push(lua_State* L) const { detail::PushRef(L, ref_); }

lua_State* Table::state() const { return ref_ ? ref_->Live() : nullptr; }

void Table::RawSetBytes(const std::uint8_t* bytes, std::size_t n) const {
  lua_State* L = state();
  if (!L) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  for (std::size_t i = 0; i < n; ++i) {
    lua_pushinteger(L, bytes[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_pop(L, 1);
}

double Table::RawGetNumber(int key, double fallback) const {
  lua_State* L = state();
  if (!L) return fallback;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  lua_rawgeti(L, -1, key);
  // The type is tested exactly, so text such as "5" gives the fallback instead of being converted.
  double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 2);
  return v;
}

Function Function::FromStack(lua_State* L, int idx) {
  Function f;
  if (lua_isnoneornil(L, idx)) return f;
  if (lua_type(L, idx) != LUA_TFUNCTION) BadArgument(L, idx, "function");
  f.ref_ = detail::MakeRef(L, idx);
  return f;
}

void Function::Push(lua_State* L) const { detail::PushRef(L, ref_); }

}  // namespace script
