// A script function held by a component, together with the script state it
// belongs to, so that it is only ever called in (and pushed to) that state.
//
// Calling never unwinds into C++: a script error is logged as an "Error" with its
// traceback and the call reports false. Once the state is closed the callback is
// unset and calls nothing.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>

#include "script/function_ref.h"

namespace components {

class ScriptCallback {
 public:
  ScriptCallback() = default;
  // Takes the function at idx; nil gives an unset callback; anything else throws
  // script::ScriptError.
  static ScriptCallback FromStack(lua_State* L, int idx);

  // True when a function is held and its state is still open.
  explicit operator bool() const { return fn_ && alive_ && *alive_; }
  // Pushes the function onto L, or nil when unset or L belongs to another state.
  void Push(lua_State* L) const;
  // The state the function belongs to, or nullptr when unset or closed.
  lua_State* state() const { return *this ? L_ : nullptr; }

  // Pushes the function, then runs pushArgs (which pushes the arguments and returns
  // their count) and calls. Returns false when unset or on a script error.
  bool Call(const std::function<int(lua_State*)>& pushArgs) const;
  // Calls with no arguments.
  bool Call() const;

 private:
  script::Function fn_;
  lua_State* L_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

}  // namespace components
