/*
 * Ties a kept script function to its state's main thread and alive flag, so that pushing or
 * calling it first tests that the state is still open.
 */
#include "script/callback.h"

#include "script/state.h"

namespace script {

Callback Callback::FromStack(lua_State* L, int idx) {
  Callback cb;
  cb.fn_ = Function::FromStack(L, idx);
  if (!cb.fn_) return cb;
  ScriptState* s = ScriptState::Of(L);
  if (!s) throw ScriptError("failed to keep callback: the script state is not managed");
  // Keeps the state's own thread, since L may be a coroutine that is collected before the callback
  // runs.
  cb.L_ = s->L();
  cb.alive_ = s->aliveFlag();
  return cb;
}

void Callback::Push(lua_State* L) const {
  ScriptState* s = ScriptState::Of(L);
  if (*this && s && s->L() == L_)
    fn_.Push(L);
  else
    lua_pushnil(L);
}

lua_State* Callback::Prepare() const {
  if (!*this) return nullptr;
  lua_checkstack(L_, 24);
  fn_.Push(L_);
  return L_;
}

bool Callback::Call(const std::function<int(lua_State*)>& pushArgs) const {
  lua_State* L = Prepare();
  if (!L) return false;
  int nargs = pushArgs ? pushArgs(L) : 0;
  return ProtectedCall(L, nargs, 0);
}

}  // namespace script
