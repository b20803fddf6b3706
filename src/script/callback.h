// A script function that C++ keeps to call later (a callback property of a component,
// a listener slot), together with the script state it belongs to, so that it is only
// ever called in and pushed to that state.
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

namespace script {

class Callback {
 public:
  Callback() = default;
  // Takes the function at idx; nil gives an unset callback. Throws ScriptError for
  // anything else, or when L's state is not a ScriptState's.
  static Callback FromStack(lua_State* L, int idx);

  // True when a function is held and its state is still open.
  explicit operator bool() const { return fn_ && alive_ && *alive_; }
  // Pushes the function onto L, or nil when unset or L belongs to another state.
  void Push(lua_State* L) const;
  // The main thread of the function's state, or nullptr when unset or closed.
  lua_State* state() const { return *this ? L_ : nullptr; }

  // Calls with the given arguments (any type script::Push takes). Returns false when
  // unset or on a script error.
  template <class... A>
  bool operator()(const A&... args) const {
    lua_State* L = Prepare();
    if (!L) return false;
    (script::Push(L, args), ...);
    return ProtectedCall(L, sizeof...(A), 0);
  }
  // Pushes the function, then runs pushArgs (which pushes the arguments and returns
  // their count) and calls. Returns false when unset or on a script error.
  bool Call(const std::function<int(lua_State*)>& pushArgs) const;

 private:
  lua_State* Prepare() const;  // pushes the function; nullptr when it cannot be called
  Function fn_;
  lua_State* L_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

template <>
struct Traits<Callback> {
  static void Push(lua_State* L, const Callback& v) { v.Push(L); }
  static Callback Check(lua_State* L, int idx) { return Callback::FromStack(L, idx); }
};

}  // namespace script
