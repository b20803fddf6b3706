/*
 * Keeps a script function together with its state's main thread and life flag, which Prepare tests
 * before each call.
 */
#include "sdk/script_callback.h"

#include "script/state.h"

namespace sdk {

void ScriptCallback::Set(lua_State* L, int idx) {
  script::Function fn = script::Function::FromStack(L, idx);
  if (!fn) {
    *this = ScriptCallback();
    return;
  }
  script::ScriptState* state = script::ScriptState::Of(L);
  if (!state) throw script::ScriptError("failed to keep callback: the script state is not managed");
  fn_ = std::move(fn);
  // The main thread is kept because L may be a coroutine, which can be collected while the
  // callback is still set.
  main_ = state->L();
  alive_ = state->aliveFlag();
}

void ScriptCallback::Push(lua_State* L) const { fn_.Push(L); }

ScriptCallback::operator bool() const { return static_cast<bool>(fn_) && alive_ && *alive_; }

lua_State* ScriptCallback::Prepare() const {
  if (!*this) return nullptr;
  lua_checkstack(main_, 24);
  fn_.Push(main_);
  return main_;
}

}  // namespace sdk
