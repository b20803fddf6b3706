/*
 * Moves unsigned 64-bit values across the Lua boundary as two 32-bit halves, since a Lua number is
 * a double and holds whole numbers exactly only up to 2^53. A small script helper, built on
 * LuaJIT's ffi, joins and splits the halves; it is loaded on first use and cached in the registry
 * of each state.
 */
#include "sdk/script_u64.h"

#include <string>

#include "script/binding.h"

namespace sdk {
namespace {

const char* kHelperKey = "conch.sdk.u64";

// make(hi, lo) builds the cdata; split(v) gives hi, lo of an accepted cdata, or nil.
const char* kHelper = R"(
local ffi = require('ffi')
local u64, i64 = ffi.typeof('uint64_t'), ffi.typeof('int64_t')
local function make(hi, lo) return u64(hi) * 4294967296 + lo end
local function split(v)
  if type(v) ~= 'cdata' then return nil end
  if ffi.istype(u64, v) or (ffi.istype(i64, v) and v >= 0) then
    local u = ffi.cast(u64, v)
    return tonumber(u / 4294967296), tonumber(u % 4294967296)
  end
  return nil
end
return { make = make, split = split }
)";

// Pushes the helper function `name` of L's helper table.
void PushHelper(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, kHelperKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadstring(L, kHelper) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
      throw script::ScriptError("failed to load the 64-bit helper: " + err);
    }
    // lua_setfield pops its value, so a copy is stored and the table stays for the lookup below.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kHelperKey);
  }
  lua_getfield(L, -1, name);
  // Drops the table from under the function, leaving one new value on the stack.
  lua_remove(L, -2);
}

}  // namespace

void PushU64(lua_State* L, std::uint64_t v) {
  lua_checkstack(L, 4);
  PushHelper(L, "make");
  // Each half fits a double exactly: 9007199254740993 goes over as 2097152 and 1, where a single
  // double would round it to 9007199254740992.
  lua_pushnumber(L, static_cast<double>(v >> 32));
  lua_pushnumber(L, static_cast<double>(v & 0xffffffffu));
  lua_call(L, 2, 1);
}

std::uint64_t CheckU64(lua_State* L, int idx) {
  // Makes a relative index absolute, because later pushes move the top: -1 with three values
  // becomes 3. Pseudo-indices stay as they are.
  idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
  if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    // The range is tested before the cast, which is undefined for values out of range. 3.5
    // truncates to 3 and is refused; NaN fails the first comparison.
    if (d >= 0 && d <= 9007199254740992.0 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return static_cast<std::uint64_t>(d);
  } else if (lua_type(L, idx) == 10 /* LUA_TCDATA */) {
    lua_checkstack(L, 4);
    PushHelper(L, "split");
    lua_pushvalue(L, idx);
    lua_call(L, 1, 2);
    // split gives nil for other cdata and for a negative int64_t, which then reach the throw.
    if (lua_type(L, -2) == LUA_TNUMBER) {
      auto hi = static_cast<std::uint64_t>(lua_tonumber(L, -2));
      auto lo = static_cast<std::uint64_t>(lua_tonumber(L, -1));
      lua_pop(L, 2);
      return hi << 32 | lo;
    }
    lua_pop(L, 2);
  }
  throw script::ScriptError(
      "bad argument #" + std::to_string(idx) +
      ": expected an unsigned 64-bit integer (uint64_t cdata, or a whole number of 0 to 2^53), got " +
      luaL_typename(L, idx));
}

}  // namespace sdk
