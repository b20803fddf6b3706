/*
 * Ties a script function to the lua_State of its script state and to a shared flag saying whether
 * that state is still open. FromStack fills all three, and Push and Call test the flag before they
 * use the function.
 */
#include "components/script_callback.h"

#include "script/state.h"

namespace components {

ScriptCallback ScriptCallback::FromStack(lua_State* L, int idx) {
  ScriptCallback cb;
  cb.fn_ = script::Function::FromStack(L, idx);
  if (!cb.fn_) return cb;
  script::ScriptState* s = script::ScriptState::Of(L);
  // Keeps the state's own L, since the L passed in can be a coroutine that ends sooner.
  cb.L_ = s->L();
  cb.alive_ = s->aliveFlag();
  return cb;
}

void ScriptCallback::Push(lua_State* L) const {
  script::ScriptState* s = script::ScriptState::Of(L);
  if (*this && s && s->L() == L_)
    fn_.Push(L);
  else
    lua_pushnil(L);
}

bool ScriptCallback::Call(const std::function<int(lua_State*)>& pushArgs) const {
  if (!*this) return false;
  lua_State* L = L_;
  script::Function keep = fn_;  // the callee may replace the field that holds this callback
  keep.Push(L);
  // The count must match what pushArgs pushed, or the call would take the wrong stack slot for the
  // function.
  int nargs = pushArgs ? pushArgs(L) : 0;
  return script::ProtectedCall(L, nargs, 0);
}

bool ScriptCallback::Call() const { return Call(nullptr); }

}  // namespace components
