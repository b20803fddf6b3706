// One vocabulary for moving values between C++ and scripts, and adaptors that bind a
// C++ function, method or field by pointer with the argument checks taken from its
// signature.
//
//   Push(L, value)        pushes any supported value
//   Check<T>(L, idx)      reads argument idx as T or throws ScriptError naming it
//   Fn<&f>, Fn<&C::m>     a Bound calling a free/static function (arguments from 1)
//                         or a method (the object at 1, arguments from 2); a result is
//                         pushed, void pushes nothing. A function of the Lua C API's
//                         form `int f(lua_State*)` is called as it is.
//   Getter<&C::field>, Setter<&C::field>   a Bound reading or writing a field
//   Getter<&C::field, As>, Setter<...>     the same through a script form `As` of the
//                         field's type (As{value} pushes, Check<As>(...).value reads)
//   Field<&C::field>      both, for Property(name, Field<...>)
//   Variable<&v>, SetVariable<&v>   Bounds reading or writing a variable or static
//                         data member (a static property: the value at 1)
//   Overloads<&a, &b>()   overload rows with the argument kinds of each
//
// A Bound registered as a method, property or indexer of a class whose objects do not
// reach the C++ type it reads its object as does not compile (binding.h).
//
// Supported types: bool, arithmetic types (integers are range- and
// integrality-checked), std::string, std::string_view (valid during the call),
// std::vector<T> and std::array<T, N> (Lua sequences; a read checks every entry, and
// the count for an array), std::function<void(A...)> (a read calls the script
// function; a push gives it back), const char* (push), ByteArray, Table, Function,
// engine objects by pointer (Check refuses nil and destroyed objects), other
// registered classes by pointer (borrowed) or std::shared_ptr, std::optional<T> (nil
// is empty), T& / const T& of a registered class for arguments,
// engine::ObjectHandle (nil for a dead object), const ClassInfo* (a class table),
// and HandedTask (script/task_object.h; push). An adaptor's parameter of class type
// by reference must be given; by pointer it may be nil or left out (nullptr). A type
// of its own gets `Traits<T>` with `static void Push(lua_State*, const T&)` and
// `static T Check(lua_State*, int)` (and `kName`, its name in list errors).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "script/binding.h"
#include "script/byte_array.h"
#include "script/function_ref.h"

namespace script {

template <class T, class = void>
struct Traits;

template <class T>
void Push(lua_State* L, const T& v) {
  Traits<std::decay_t<T>>::Push(L, v);
}
inline void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }

template <class T>
decltype(auto) Check(lua_State* L, int idx) {
  return Traits<T>::Check(L, idx);
}

// True when T has Traits of its own (a class without is a registered class, read by
// reference through its pointer).
template <class T>
concept HasTraits = requires {
  sizeof(Traits<T>);
};

template <>
struct Traits<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) BadArgument(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) BadArgument(L, idx, "number");
    double v = lua_tonumber(L, idx);
    if constexpr (std::is_integral_v<T>) {
      constexpr double lo =
          std::is_signed_v<T> ? std::max(-9007199254740992.0, double(std::numeric_limits<T>::min())) : 0.0;
      constexpr double hi = std::min(9007199254740992.0, double(std::numeric_limits<T>::max()));
      if (!(v >= lo && v <= hi) || v != std::floor(v)) BadArgument(L, idx, Expected());
    }
    return static_cast<T>(v);
  }

 private:
  // What a bad argument is told it should have been.
  static const char* Expected() {
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return "32-bit integer";
    } else if constexpr (sizeof(T) >= 8) {
      return "integer";
    } else {
      static const std::string range = "integer from " + std::to_string(std::numeric_limits<T>::min() + 0) + " to " +
                                       std::to_string(std::numeric_limits<T>::max() + 0);
      return range.c_str();
    }
  }
};

template <>
struct Traits<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string_view Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) BadArgument(L, idx, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return {s, n};
  }
};

template <>
struct Traits<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Check(lua_State* L, int idx) { return std::string(Traits<std::string_view>::Check(L, idx)); }
};

template <>
struct Traits<const char*> {
  static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

template <>
struct Traits<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct Traits<ByteArray> {
  static void Push(lua_State* L, const ByteArray& v) { PushByteArray(L, v); }
  static ByteArray Check(lua_State* L, int idx) { return CheckByteArray(L, idx); }
};

template <>
struct Traits<Table> {
  static void Push(lua_State* L, const Table& v) { v.Push(L); }
  static Table Check(lua_State* L, int idx) { return Table::FromStack(L, idx); }
};

template <>
struct Traits<Function> {
  static void Push(lua_State* L, const Function& v) { v.Push(L); }
  static Function Check(lua_State* L, int idx) { return Function::FromStack(L, idx); }
};

// Engine objects by identity; other classes borrowed.
template <class T>
struct Traits<T*, std::enable_if_t<std::is_class_v<T>>> {
  static void Push(lua_State* L, T* v) {
    if constexpr (std::is_base_of_v<engine::Object, T>)
      PushObject(L, v);
    else
      PushBorrowed(L, const_cast<std::remove_const_t<T>*>(v), ClassOf<std::remove_const_t<T>>(L));
  }
  static T* Check(lua_State* L, int idx) {
    if constexpr (std::is_base_of_v<engine::Object, T>)
      return CheckEngine(L, idx);
    else
      return static_cast<T*>(CheckPointer(L, idx, TypeTag<T>(), typeid(std::remove_const_t<T>)));
  }

 private:
  static T* CheckEngine(lua_State* L, int idx) {
    engine::Object* o = CheckEngineObject(L, idx, false, typeid(std::remove_const_t<T>));
    if (auto* t = dynamic_cast<T*>(o)) return t;
    throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " +
                      ScriptClassName(L, typeid(std::remove_const_t<T>)) + ", got " + (o ? o->TypeName() : "nil"));
  }
};

// An engine object held by handle: pushes the object or nil once it died; reads an
// object or nil (the empty handle).
template <>
struct Traits<engine::ObjectHandle> {
  static void Push(lua_State* L, engine::ObjectHandle h) { PushObject(L, engine::Resolve(h)); }
  static engine::ObjectHandle Check(lua_State* L, int idx) {
    engine::Object* o = CheckEngineObject(L, idx, true);
    return o ? o->handle() : engine::ObjectHandle{};
  }
};

template <class T>
struct Traits<std::shared_ptr<T>> {
  static void Push(lua_State* L, const std::shared_ptr<T>& v) {
    PushShared(L, std::static_pointer_cast<void>(v), ClassOf<std::remove_cv_t<T>>(L));
  }
  static std::shared_ptr<T> Check(lua_State* L, int idx) {
    return std::static_pointer_cast<T>(CheckSharedPtr(L, idx, TypeTag<T>(), typeid(T)));
  }
};

// A class table (AddComponent(Class), asset types).
template <>
struct Traits<const ClassInfo*> {
  static const ClassInfo* Check(lua_State* L, int idx) {
    const ClassInfo* c = ClassAt(L, idx);
    if (!c) BadArgument(L, idx, "class");
    return c;
  }
};

namespace detail {

// What an entry of a list should have been, for errors.
template <class T>
std::string EntryName(lua_State* L) {
  if constexpr (requires { Traits<T>::kName; })
    return Traits<T>::kName;
  else if constexpr (std::is_pointer_v<T>)
    return ScriptClassName(L, typeid(std::remove_cv_t<std::remove_pointer_t<T>>));
  else if constexpr (requires { typename T::element_type; })
    return ScriptClassName(L, typeid(typename T::element_type));
  else if constexpr (std::is_same_v<T, bool>)
    return "boolean";
  else if constexpr (std::is_arithmetic_v<T>)
    return "number";
  else
    return "string";
}

template <class T>
void PushSequence(lua_State* L, const T* items, std::size_t n) {
  lua_createtable(L, static_cast<int>(n), 0);
  for (std::size_t i = 0; i < n; ++i) {
    Traits<T>::Push(L, items[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

// Reads the sequence table at idx entry by entry into out (count entries exactly
// when count >= 0); throws ScriptError naming the argument and the entry.
template <class T, class Out>
void CheckSequence(lua_State* L, int idx, int count, Out out) {
  static_assert(!std::is_same_v<T, std::string_view>, "a list entry does not outlive its read");
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
  if (lua_type(L, idx) != LUA_TTABLE || ClassAt(L, idx)) BadArgument(L, idx, "table");
  const int n = static_cast<int>(lua_objlen(L, idx));
  if (count >= 0 && n != count)
    throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " + std::to_string(count) +
                      " entries, got " + std::to_string(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    bool read = false;
    try {
      *out++ = Traits<T>::Check(L, lua_gettop(L));
      read = true;
    } catch (const ScriptError&) {
    }
    lua_pop(L, 1);
    if (!read)
      throw ScriptError("bad argument #" + std::to_string(idx) + ": entry " + std::to_string(i) + " is not a " +
                        EntryName<T>(L));
  }
}

}  // namespace detail

// Lists are Lua sequences (1-based tables); reading one checks every entry.
template <class T>
struct Traits<std::vector<T>> {
  static void Push(lua_State* L, const std::vector<T>& v) { detail::PushSequence(L, v.data(), v.size()); }
  static std::vector<T> Check(lua_State* L, int idx) {
    std::vector<T> v;
    detail::CheckSequence<T>(L, idx, -1, std::back_inserter(v));
    return v;
  }
};
// A list of exactly N entries.
template <class T, std::size_t N>
struct Traits<std::array<T, N>> {
  static void Push(lua_State* L, const std::array<T, N>& v) { detail::PushSequence(L, v.data(), N); }
  static std::array<T, N> Check(lua_State* L, int idx) {
    std::array<T, N> v;
    detail::CheckSequence<T>(L, idx, static_cast<int>(N), v.begin());
    return v;
  }
};

// A C++ callback made from a script function (nil or none: an empty one); calling it
// calls the script function with the arguments pushed (script errors are logged).
// Pushing one gives back the script function it was made from (nil for any other).
template <class... A>
struct Traits<std::function<void(A...)>> {
  struct Call {
    Function fn;
    void operator()(A... args) const { fn(args...); }
  };
  static void Push(lua_State* L, const std::function<void(A...)>& v) {
    if (const Call* c = v.template target<Call>())
      c->fn.Push(L);
    else
      lua_pushnil(L);
  }
  static std::function<void(A...)> Check(lua_State* L, int idx) {
    Function fn = Function::FromStack(L, idx);
    if (!fn) return {};
    return Call{std::move(fn)};
  }
};

template <class T>
struct Traits<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Traits<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static std::optional<T> Check(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Traits<T>::Check(L, idx);
  }
};

namespace detail {

// How an adaptor reads a parameter of type P: a class by reference must be there, a
// class by pointer may be nil or left out (nullptr).
template <class P>
decltype(auto) CheckParam(lua_State* L, int idx) {
  using D = std::remove_cv_t<std::remove_reference_t<P>>;
  if constexpr (std::is_reference_v<P> && std::is_class_v<D> && !HasTraits<D>)
    return *Traits<D*>::Check(L, idx);
  else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>)
    return lua_isnoneornil(L, idx) ? static_cast<D>(nullptr) : Traits<D>::Check(L, idx);
  else
    return Traits<D>::Check(L, idx);
}

// Pushes the result of call (a move-only result is handed on).
template <class R, class Call>
int PushResult(lua_State* L, Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else {
    Traits<std::decay_t<R>>::Push(L, call());
    return 1;
  }
}

template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T, std::size_t N>
struct IsList<std::array<T, N>> : std::true_type {};

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

// The kind of script value a parameter of type P takes, for overload rows.
template <class P>
constexpr Arg KindOf() {
  using D = std::remove_cv_t<std::remove_reference_t<P>>;
  if constexpr (std::is_same_v<D, bool>)
    return Arg::Bool;
  else if constexpr (std::is_arithmetic_v<D>)
    return Arg::Number;
  else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
    return Arg::String;
  else if constexpr (std::is_same_v<D, ByteArray>)
    return Arg::Bytes;
  else if constexpr (std::is_same_v<D, Table> || IsList<D>::value)
    return Arg::Table;
  else if constexpr (std::is_same_v<D, Function> || IsStdFunction<D>::value)
    return Arg::FunctionOrNil;
  else if constexpr (IsOptional<D>::value)
    return Arg::Any;
  else if constexpr (std::is_same_v<D, const ClassInfo*>)
    return Arg::Class;
  else if constexpr (std::is_pointer_v<D>)
    return std::is_class_v<std::remove_pointer_t<D>> ? Arg::Object : Arg::Any;
  else if constexpr (IsShared<D>::value)
    return Arg::Object;
  else if constexpr (std::is_class_v<D>)
    return HasTraits<D> ? Arg::Any : Arg::Object;  // a value of its own form, or a registered class
  else
    return Arg::Any;
}

// The class a pointer, reference or shared_ptr parameter refers to (void otherwise).
template <class P>
struct ClassOfParam {
  using D = std::remove_cv_t<std::remove_reference_t<P>>;
  using Type = std::conditional_t<std::is_reference_v<P> && std::is_class_v<D>, D, void>;
};
template <class T>
struct ClassOfParam<T*> {
  using Type = std::conditional_t<std::is_class_v<T>, std::remove_cv_t<T>, void>;
};
template <class T>
struct ClassOfParam<std::shared_ptr<T>> {
  using Type = std::remove_cv_t<T>;
};

template <Arg... K>
inline constexpr Arg kArgs[] = {K..., Arg::Any};

template <class Sig>
struct Signature;
// A function of the Lua C API's form is called as it is.
template <>
struct Signature<int (*)(lua_State*)> {
  template <auto F, std::size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...>) {
    return F(L);
  }
  static constexpr std::size_t arity = 0;
  static constexpr int argCount = -1;  // unknown
  static constexpr const Arg* args = nullptr;
  using Subject = void;
};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  template <auto F, std::size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...>) {
    return PushResult<R>(L, [&]() -> R { return F(CheckParam<A>(L, static_cast<int>(I) + 1)...); });
  }
  static constexpr std::size_t arity = sizeof...(A);
  static constexpr const Arg* args = kArgs<KindOf<A>()...>;
  static constexpr int argCount = sizeof...(A);
  // A free function used as a member reads its object as its first parameter.
  using Subject = typename ClassOfParam<std::tuple_element_t<0, std::tuple<A..., void>>>::Type;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  template <auto F, std::size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...>) {
    C* self = Traits<C*>::Check(L, 1);
    return PushResult<R>(L, [&]() -> R { return (self->*F)(CheckParam<A>(L, static_cast<int>(I) + 2)...); });
  }
  static constexpr std::size_t arity = sizeof...(A);
  static constexpr const Arg* args = kArgs<Arg::Object, KindOf<A>()...>;
  static constexpr int argCount = sizeof...(A) + 1;
  using Subject = C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  template <auto F, std::size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...>) {
    const C* self = Traits<C*>::Check(L, 1);
    return PushResult<R>(L, [&]() -> R { return (self->*F)(CheckParam<A>(L, static_cast<int>(I) + 2)...); });
  }
  static constexpr std::size_t arity = sizeof...(A);
  static constexpr const Arg* args = kArgs<Arg::Object, KindOf<A>()...>;
  static constexpr int argCount = sizeof...(A) + 1;
  using Subject = C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

// Keeps the message of the exception being caught, so the script error is raised
// once the catch block has been left and a call that does not throw builds no string.
[[gnu::noinline]] void KeepError(const std::exception& e);
[[gnu::noinline]] int RaiseKeptError(lua_State* L);

// Runs `body` (returning the number of results) and turns a C++ exception into a
// script error raised after the catch block.
template <class Body>
[[gnu::always_inline]] inline int Guarded(lua_State* L, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    KeepError(e);
  }
  return RaiseKeptError(L);
}

template <auto F>
int Adapt(lua_State* L) {
  return Guarded(L, [L] {
    using S = Signature<decltype(F)>;
    return S::template Invoke<F>(L, std::make_index_sequence<S::arity>());
  });
}

template <class M>
struct FieldOf;
template <class T, class C>
struct FieldOf<T C::*> {
  using Type = T;
  using Class = C;
};

// As, when given, is the script form of the field's type: a type constructible
// from the field's value and holding it in `value`.
template <auto M, class As>
int GetField(lua_State* L) {
  return Guarded(L, [L] {
    using F = FieldOf<decltype(M)>;
    const auto& v = Traits<typename F::Class*>::Check(L, 1)->*M;
    if constexpr (std::is_void_v<As>)
      Push(L, v);
    else
      Push(L, As{v});
    return 1;
  });
}

template <auto P>
int GetVariable(lua_State* L) {
  return Guarded(L, [L] {
    Push(L, *P);
    return 1;
  });
}

template <auto P>
int SetVariable(lua_State* L) {
  return Guarded(L, [L] {
    *P = Check<std::remove_reference_t<decltype(*P)>>(L, 1);
    return 0;
  });
}

template <auto M, class As>
int SetField(lua_State* L) {
  return Guarded(L, [L] {
    using F = FieldOf<decltype(M)>;
    auto* self = Traits<typename F::Class*>::Check(L, 1);
    if constexpr (std::is_void_v<As>)
      self->*M = Check<typename F::Type>(L, 2);
    else
      self->*M = Check<As>(L, 2).value;
    return 0;
  });
}

}  // namespace detail

template <auto F>
inline constexpr Bound<typename detail::Signature<decltype(F)>::Subject> Fn{&detail::Adapt<F>};
template <auto M, class As = void>
inline constexpr Bound<typename detail::FieldOf<decltype(M)>::Class> Getter{&detail::GetField<M, As>};
template <auto M, class As = void>
inline constexpr Bound<typename detail::FieldOf<decltype(M)>::Class> Setter{&detail::SetField<M, As>};
template <auto P>
inline constexpr Bound<void> Variable{&detail::GetVariable<P>};
template <auto P>
inline constexpr Bound<void> SetVariable{&detail::SetVariable<P>};
template <auto M, class As = void>
inline constexpr Accessors<typename detail::FieldOf<decltype(M)>::Class, typename detail::FieldOf<decltype(M)>::Class>
    Field{Getter<M, As>, Setter<M, As>};

// Overload rows of the functions F..., each row's argument kinds taken from its
// signature; a trailing callback parameter (FunctionOrNil) also gives a row without it.
template <auto... F>
OverloadSet<typename detail::Signature<decltype(F)>::Subject...> Overloads() {
  static_assert(((detail::Signature<decltype(F)>::argCount >= 0) && ...),
                "overload rows need functions whose argument kinds are known (no Lua C API form)");
  OverloadSet<typename detail::Signature<decltype(F)>::Subject...> set;
  auto add = [&set](const Arg* kinds, int count, lua_CFunction fn) {
    std::vector<Arg> args(kinds, kinds + count);
    set.rows.push_back({args, fn});
    if (!args.empty() && args.back() == Arg::FunctionOrNil) set.rows.push_back({{args.begin(), args.end() - 1}, fn});
  };
  (add(detail::Signature<decltype(F)>::args, detail::Signature<decltype(F)>::argCount, &detail::Adapt<F>), ...);
  return set;
}

}  // namespace script
