// Shared pieces of the SDK bindings: record field accessors by member pointer and
// the registration functions of each group. Main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "script/binding.h"
#include "sdk/script_callback.h"
#include "sdk/script_u64.h"

namespace sdk::bindings {

void RegisterRecords(lua_State* L);
void RegisterCustomMessage(lua_State* L);
void RegisterChannel(lua_State* L);
void RegisterVoice(lua_State* L);
void RegisterIosAndStandIn(lua_State* L);

template <class>
struct Member;
template <class R, class T>
struct Member<T R::*> {
  using Record = R;
  using Type = T;
};

// The value at idx as a field of type T; throws script::ScriptError when it does not fit.
template <class T>
T CheckField(lua_State* L, int idx) {
  if constexpr (std::is_same_v<T, std::string>) {
    return script::CheckString(L, idx);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (lua_isnil(L, idx)) return std::nullopt;
    return script::CheckString(L, idx);
  } else if constexpr (std::is_same_v<T, bool>) {
    return script::CheckBool(L, idx);
  } else if constexpr (std::is_same_v<T, int>) {
    return script::CheckInt(L, idx);
  } else if constexpr (std::is_same_v<T, double>) {
    return script::CheckNumber(L, idx);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return CheckU64(L, idx);
  } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint8_t>) {
    constexpr double kMax = std::is_same_v<T, std::uint8_t> ? 255.0 : 4294967295.0;
    double v = script::CheckNumber(L, idx);
    if (!(v >= 0 && v <= kMax) || v != static_cast<double>(static_cast<std::uint64_t>(v)))
      throw script::ScriptError("bad argument #" + std::to_string(idx) + ": expected a whole number of 0 to " +
                                std::to_string(static_cast<std::uint64_t>(kMax)));
    return static_cast<T>(v);
  } else {
    static_assert(sizeof(T) == 0, "no script form for this field type");
  }
}

inline void PushField(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
inline void PushField(lua_State* L, const std::optional<std::string>& v) {
  if (v)
    PushField(L, *v);
  else
    lua_pushnil(L);
}
inline void PushField(lua_State* L, bool v) { lua_pushboolean(L, v); }
inline void PushField(lua_State* L, int v) { lua_pushinteger(L, v); }
inline void PushField(lua_State* L, double v) { lua_pushnumber(L, v); }
inline void PushField(lua_State* L, std::uint64_t v) { PushU64(L, v); }
inline void PushField(lua_State* L, std::uint32_t v) { lua_pushnumber(L, v); }
inline void PushField(lua_State* L, std::uint8_t v) { lua_pushinteger(L, v); }

// Property accessors of a shared record's field.
template <auto M>
int GetField(lua_State* L) {
  using R = typename Member<decltype(M)>::Record;
  PushField(L, script::CheckShared<R>(L, 1)->*M);
  return 1;
}
template <auto M>
int SetField(lua_State* L) {
  using R = typename Member<decltype(M)>::Record;
  using T = typename Member<decltype(M)>::Type;
  R* r = script::CheckShared<R>(L, 1);
  r->*M = CheckField<T>(L, 2);
  return 0;
}
template <auto M>
void Field(script::ClassBuilder& b, const char* name) {
  b.Property(name, &GetField<M>, &SetField<M>);
}

// `Name.New()`: a fresh record with its defaults.
template <class R>
int NewRecord(lua_State* L) {
  script::PushShared(L, std::make_shared<R>());
  return 1;
}

// Property accessors of a component's callback slot.
template <auto M>
int GetCallback(lua_State* L) {
  using C = typename Member<decltype(M)>::Record;
  (script::CheckObject<C>(L, 1)->*M).Push(L);
  return 1;
}
template <auto M>
int SetCallback(lua_State* L) {
  using C = typename Member<decltype(M)>::Record;
  (script::CheckObject<C>(L, 1)->*M).Set(L, 2);
  return 0;
}
template <auto M>
void Callback(script::ClassBuilder& b, const char* name) {
  b.Property(name, &GetCallback<M>, &SetCallback<M>);
}

}  // namespace sdk::bindings
