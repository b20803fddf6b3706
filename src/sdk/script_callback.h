// A callback slot that scripts set: it holds at most one script function and calls
// it with numbers, texts, unsigned 64-bit ids (as uint64_t cdata) and shared
// records. A call never unwinds into C++; a script error is logged with its
// traceback.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "script/binding.h"
#include "script/function_ref.h"
#include "sdk/script_u64.h"

namespace sdk {

// Marks an argument to be pushed as uint64_t cdata.
struct U64 {
  std::uint64_t value;
};

class ScriptCallback {
 public:
  // Takes the function at idx (nil clears the slot); throws script::ScriptError
  // for anything else.
  void Set(lua_State* L, int idx);
  // Pushes the function, or nil when the slot is empty.
  void Push(lua_State* L) const;
  explicit operator bool() const;

  // Calls the function when set; returns false when unset, when its script state is
  // gone, or when it raised an error (logged).
  template <class... A>
  bool operator()(const A&... args) const {
    lua_State* L = Prepare();
    if (!L) return false;
    (PushArg(L, args), ...);
    return script::ProtectedCall(L, sizeof...(A), 0);
  }

 private:
  lua_State* Prepare() const;  // checks the stack and pushes the function
  static void PushArg(lua_State* L, int v) { lua_pushinteger(L, v); }
  static void PushArg(lua_State* L, double v) { lua_pushnumber(L, v); }
  static void PushArg(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static void PushArg(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static void PushArg(lua_State* L, U64 v) { PushU64(L, v.value); }
  template <class T>
  static void PushArg(lua_State* L, const std::shared_ptr<T>& v) {
    script::PushShared(L, v);
  }

  script::Function fn_;
  lua_State* main_ = nullptr;             // the main thread of the function's state
  std::shared_ptr<const bool> alive_;     // false once that state closed
};

}  // namespace sdk
