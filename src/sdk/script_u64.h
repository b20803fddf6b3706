// Unsigned 64-bit values between C++ and scripts without rounding: they are pushed
// as LuaJIT uint64_t cdata and accepted back as uint64_t or non-negative int64_t
// cdata, or as script numbers that are whole and at most 2^53 (exact in a double).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace sdk {

// Pushes v as a uint64_t cdata.
void PushU64(lua_State* L, std::uint64_t v);

// The unsigned 64-bit value at idx; throws script::ScriptError naming the argument
// when it is none of the accepted forms.
std::uint64_t CheckU64(lua_State* L, int idx);

}  // namespace sdk
