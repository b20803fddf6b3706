#include "script/function_ref.h"

#include "engine/core/log.h"
#include "script/binding.h"
#include "script/state.h"

namespace script {
namespace detail {

struct Ref {
  Ref(lua_State* state, int reference, std::shared_ptr<const bool> aliveFlag)
      : L(state), ref(reference), alive(std::move(aliveFlag)) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  lua_State* L;
  int ref;
  std::shared_ptr<const bool> alive;
  ~Ref() {
    if (*alive) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  lua_State* Live() const { return *alive ? L : nullptr; }
};

std::shared_ptr<Ref> MakeRef(lua_State* L, int idx) {
  ScriptState* s = ScriptState::Of(L);
  if (!s) throw ScriptError("failed to hold a script value: the script state is not managed");
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return std::make_shared<Ref>(s->L(), ref, s->aliveFlag());
}

}  // namespace detail

int TracebackMessage(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  std::string text = msg ? msg : luaL_typename(L, 1);
  luaL_traceback(L, L, nullptr, 1);
  text += "\n";
  text += lua_tostring(L, -1);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

namespace {
char kTracebackKey;

// Pushes the state's one message handler closure, made on first use.
void PushTraceback(lua_State* L) {
  lua_pushlightuserdata(L, &kTracebackKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, TracebackMessage);
  lua_pushlightuserdata(L, &kTracebackKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Runs the call above the message handler at `handler`, then removes the handler.
bool CallAboveHandler(lua_State* L, int handler, int nargs, int nresults) {
  int rc = lua_pcall(L, nargs, nresults, handler);
  if (rc == 0) {
    if (nresults == 0)
      lua_settop(L, handler - 1);
    else
      lua_remove(L, handler);
    return true;
  }
  lua_remove(L, handler);
  LogScriptError(L);
  return false;
}
}  // namespace

bool ProtectedCall(lua_State* L, int nargs, int nresults) {
  int base = lua_gettop(L) - nargs;  // index of the function
  PushTraceback(L);
  lua_insert(L, base);
  return CallAboveHandler(L, base, nargs, nresults);
}

void LogScriptError(lua_State* L) {
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "script error";
  lua_pop(L, 1);
  std::size_t cut = text.find("\nstack traceback:");
  std::string message = cut == std::string::npos ? text : text.substr(0, cut);
  std::string stack = cut == std::string::npos ? std::string("stack traceback: (none)") : text.substr(cut + 1);
  engine::Log(engine::LogType::Error, message, stack);
}

Table Table::FromStack(lua_State* L, int idx) {
  CheckTable(L, idx);
  Table t;
  t.ref_ = detail::MakeRef(L, idx);
  return t;
}

void Table::Push(lua_State* L) const {
  if (ref_ && ref_->Live())
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  else
    lua_pushnil(L);
}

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
  double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 2);
  return v;
}

Function Function::FromStack(lua_State* L, int idx) {
  Function f;
  if (lua_isnoneornil(L, idx)) return f;
  CheckFunction(L, idx);
  f.ref_ = detail::MakeRef(L, idx);
  return f;
}

void Function::Push(lua_State* L) const {
  if (ref_ && ref_->Live())
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  else
    lua_pushnil(L);
}

lua_State* Function::Prepare() const {
  if (!ref_) return nullptr;
  lua_State* L = ref_->Live();
  if (!L) return nullptr;
  PushTraceback(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  return L;
}

bool Function::Run(lua_State* L, int nargs, int nresults) const {
  // The function is on the stack, so the callee may release this handle's holder:
  // nothing of *this is touched after the call.
  return CallAboveHandler(L, lua_gettop(L) - nargs - 1, nargs, nresults);
}

}  // namespace script
