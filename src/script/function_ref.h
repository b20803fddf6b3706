// Handles on script values held by C++: functions and tables. A handle keeps its
// value alive until the last copy is released, belongs to the script state it was
// taken in (it is only ever pushed to and called in that state), and is inert once
// that state is closed.
//
// Function is the one holder of a script function that C++ keeps to call later (a
// callback property of a component, a listener slot, a C++ callback made from a
// script function). Calling it never unwinds into C++: a script error is logged as an
// "Error" with its traceback and the call reports false.
//
// Thread safety: main thread only (copying and releasing included).
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/object.h"
#include "script/byte_array.h"
#include "script/state.h"

namespace script {

// Message handler for lua_pcall: the message followed by "\n" and the traceback.
int TracebackMessage(lua_State* L);

// The main thread's stack slot that holds the state's message handler for the
// state's life, so that calls made from C++ outside any script frame use it in place.
inline constexpr int kHandlerSlot = 1;

// Puts a message handler into kHandlerSlot of L's empty stack, where it stays, and
// keeps it in the registry for calls made inside script frames.
MessageHandler InstallMessageHandler(lua_State* L);

// Runs `nargs` arguments and the function below them on L's stack in protected
// mode with the traceback handler and returns lua_pcall's code; on error the message
// with its traceback is left on top.
int CallWithTraceback(lua_State* L, int nargs, int nresults);
// CallWithTraceback that logs an error as "Error" with its traceback and returns false.
bool ProtectedCall(lua_State* L, int nargs, int nresults);
// Pops the error message of a failed protected call and logs it as "Error" with the
// traceback it carries.
void LogScriptError(lua_State* L);

namespace detail {
// A registry reference to a value of a managed script state.
struct Ref {
  Ref(lua_State* state, int reference, std::shared_ptr<const bool> aliveFlag, MessageHandler messageHandler)
      : L(state), ref(reference), alive(std::move(aliveFlag)), handler(messageHandler) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref();  // releases the reference while the state is open
  // The state's main thread, or nullptr once the state is closed.
  lua_State* Live() const { return *alive ? L : nullptr; }
  lua_State* L;
  int ref;
  std::shared_ptr<const bool> alive;
  MessageHandler handler;  // the state's kept message handler
};

// True when kHandlerSlot of L holds the message handler whose identity is `handler`
// (not nullptr), as it does while C++ runs outside any script frame of the main
// thread; inside a frame slot 1 is a C function's first argument.
inline bool HandlerInSlot(lua_State* L, const void* handler) {
  return handler && lua_topointer(L, kHandlerSlot) == handler;
}
// Pushes the message handler kept in the registry and returns its stack index.
int PushHandler(lua_State* L);
// Pushes the value of `ref` onto L when L belongs to its open state, else nil.
void PushRef(lua_State* L, const std::shared_ptr<Ref>& ref);
}  // namespace detail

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
  // Pushes the table onto L, or nil when empty, closed, or L belongs to another state.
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
  // Takes a handle on the function at idx; nil or none gives an empty handle;
  // anything else, or a state that is no ScriptState's, throws ScriptError.
  static Function FromStack(lua_State* L, int idx);
  // True when a function is held and its state is still open.
  explicit operator bool() const { return ref_ && *ref_->alive; }
  // Pushes the function onto L, or nil when empty, closed, or L belongs to another state.
  void Push(lua_State* L) const;
  // The main thread of the function's state, or nullptr when empty or closed.
  lua_State* state() const { return ref_ ? ref_->Live() : nullptr; }

  // Calls with the given arguments (any type script::Push takes); returns false
  // (after logging) on a script error or when the handle is empty or its state is gone.
  template <class... A>
  bool operator()(const A&... args) const {
    return Call(0, args...) != nullptr;
  }

  // Calls and keeps `results` (0 or more) results on the stack of the returned state
  // for the caller to read and pop; returns nullptr (after logging) on a script error.
  template <class... A>
  lua_State* CallWithResults(int results, const A&... args) const {
    return Call(results, args...);
  }

  // Calls with the arguments that pushArgs (a callable taking the function's state)
  // pushes onto that state; it returns their count. Returns false when empty or
  // closed, or on a script error.
  template <class PushArgs>
  requires std::is_invocable_r_v<int, PushArgs&, lua_State*>
  bool Call(PushArgs&& pushArgs) const {
    lua_State* L = state();
    if (!L) return false;
    lua_checkstack(L, 24);
    bool inSlot = Prepare(L);
    return Finish(L, pushArgs(L), 0, inSlot) != nullptr;
  }

 private:
  // The calls: the function goes above the message handler (the one in kHandlerSlot
  // when there, else one pushed below it for the call and removed after).
  template <class... A>
  lua_State* Call(int nresults, const A&... args) const {
    lua_State* L = state();
    if (!L) return nullptr;
    bool inSlot = Prepare(L);
    (script::Push(L, args), ...);
    return Finish(L, static_cast<int>(sizeof...(A)), nresults, inSlot);
  }
  // Pushes the handler unless the one in kHandlerSlot serves, then the function;
  // true when kHandlerSlot serves.
  [[gnu::always_inline]] bool Prepare(lua_State* L) const {
    bool inSlot = detail::HandlerInSlot(L, ref_->handler.identity);
    if (!inSlot) lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->handler.ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
    return inSlot;
  }
  // Runs the call set up above and removes a pushed handler; L on success.
  [[gnu::always_inline]] static lua_State* Finish(lua_State* L, int nargs, int nresults, bool inSlot) {
    // The callee may release this handle's holder: only locals are used from here.
    int rc = lua_pcall(L, nargs, nresults, inSlot ? kHandlerSlot : -(nargs + 2));
    if (!inSlot) lua_remove(L, -(rc == 0 ? nresults : 1) - 1);
    if (rc == 0) return L;
    LogScriptError(L);
    return nullptr;
  }
  std::shared_ptr<detail::Ref> ref_;
};

}  // namespace script

#include "script/adapt.h"
