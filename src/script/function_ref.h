// Handles on script values held by C++: functions and tables. A handle keeps its
// value alive until the last copy is released; handles outliving their script
// state are inert.
//
// Calling a function handle never unwinds into C++: a script error is logged as an
// "Error" with its traceback and the call reports false.
//
// Thread safety: main thread only (copying and releasing included).
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "script/byte_array.h"

namespace script {

namespace detail {
struct Ref;
}

// Defined in script/adapt.h (included at the end of this header).
template <class T>
void Push(lua_State* L, const T& v);
void Push(lua_State* L, const char* v);

// A script table held by C++.
class Table {
 public:
  Table() = default;
  // Takes a handle on the table at idx; throws ScriptError when it is not a table.
  static Table FromStack(lua_State* L, int idx);
  explicit operator bool() const { return static_cast<bool>(ref_); }
  // Pushes the table (nil when empty or its state is gone).
  void Push(lua_State* L) const;
  // Writes bytes[0..n) at integer keys 1..n as integers 0..255 with raw sets.
  void RawSetBytes(const std::uint8_t* bytes, std::size_t n) const;
  // Raw get of t[key] as a number; `fallback` when absent or not a number.
  double RawGetNumber(int key, double fallback = 0) const;
  lua_State* state() const;

 private:
  std::shared_ptr<detail::Ref> ref_;
};

// A script function held by C++.
class Function {
 public:
  Function() = default;
  // Takes a handle on the function at idx; nil gives an empty handle; anything else
  // throws ScriptError.
  static Function FromStack(lua_State* L, int idx);
  explicit operator bool() const { return static_cast<bool>(ref_); }
  void Push(lua_State* L) const;

  // Calls with the given arguments (any type script::Push takes); returns false
  // (after logging) on a script error or when the handle is empty or its state is gone.
  template <class... A>
  bool operator()(const A&... args) const {
    lua_State* L = Prepare();
    if (!L) return false;
    (script::Push(L, args), ...);
    return Run(L, sizeof...(A), 0);
  }

  // Calls and keeps `results` results on the stack of the returned state for the
  // caller to read and pop; returns nullptr (after logging) on a script error.
  template <class... A>
  lua_State* CallWithResults(int results, const A&... args) const {
    lua_State* L = Prepare();
    if (!L) return nullptr;
    (script::Push(L, args), ...);
    return Run(L, sizeof...(A), results) ? L : nullptr;
  }

 private:
  lua_State* Prepare() const;  // pushes the function; nullptr when it cannot be called
  bool Run(lua_State* L, int nargs, int nresults) const;
  std::shared_ptr<detail::Ref> ref_;
};

// Message handler for lua_pcall: the message followed by "\n" and the traceback.
int TracebackMessage(lua_State* L);

// Runs `nargs` arguments and the function below them on L's stack in protected
// mode with a traceback; on error logs "Error" with the traceback and returns false.
bool ProtectedCall(lua_State* L, int nargs, int nresults);
// Pops the error message of a failed protected call and logs it as "Error" with the
// traceback it carries.
void LogScriptError(lua_State* L);

}  // namespace script

#include "script/adapt.h"
