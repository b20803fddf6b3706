// Unsigned 64-bit values between C++ and scripts without rounding: they are pushed
// as LuaJIT uint64_t cdata and accepted back as uint64_t or non-negative int64_t
// cdata, or as script numbers that are whole and at most 2^53 (exact in a double).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "script/adapt.h"

namespace sdk {

// An unsigned 64-bit value in its script form (uint64_t cdata): script::Push of a U64
// pushes it so, script::Check<U64> reads it as CheckU64 does.
struct U64 {
  std::uint64_t value;
};

// Pushes v as a uint64_t cdata.
void PushU64(lua_State* L, std::uint64_t v);

// The unsigned 64-bit value at idx; throws script::ScriptError naming the argument
// when it is none of the accepted forms.
std::uint64_t CheckU64(lua_State* L, int idx);

}  // namespace sdk

namespace script {
template <>
struct Traits<sdk::U64> {
  static void Push(lua_State* L, sdk::U64 v) { sdk::PushU64(L, v.value); }
  static sdk::U64 Check(lua_State* L, int idx) { return {sdk::CheckU64(L, idx)}; }
};
}  // namespace script
