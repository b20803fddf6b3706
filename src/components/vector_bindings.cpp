/*
 * Defines the script classes Vector2 and Vector3 and carries vectors between C++ and Lua. The
 * classes come from a Lua chunk that RegisterVectorBindings runs; it stores both class tables in
 * the registry, where the push functions fetch them as metatables. Registration therefore has to
 * precede the first push. Reading looks at the raw fields and not at the metatable, so a plain
 * table with x and y passes as a vector too.
 */
#include <string>

#include "components/script_values.h"
#include "engine/core/status.h"
#include "script/binding.h"

namespace components {
namespace {

// Registry keys of the class tables. Pushing goes through these and not through the globals, so a
// script that reassigns the global Vector2 does not change the vectors it is given.
const char* kVector2Key = "conch.Vector2";
const char* kVector3Key = "conch.Vector3";

// The vector classes are plain Lua: vectors are values (tables), as scripts expect.
const char kVectorSource[] = R"lua(
local function class(fields)
  local c = {}
  c.__index = c
  function c.New(...)
    local v, args = {}, {...}
    for i, f in ipairs(fields) do
      local x = args[i]
      if x == nil then x = 0 end
      if type(x) ~= "number" then error("bad argument #" .. i .. ": expected number, got " .. type(x), 2) end
      v[f] = x
    end
    return setmetatable(v, c)
  end
  local function map(a, b, op)
    local r = {}
    for _, f in ipairs(fields) do r[f] = op(a[f], b[f]) end
    return setmetatable(r, c)
  end
  c.__add = function(a, b) return map(a, b, function(x, y) return x + y end) end
  c.__sub = function(a, b) return map(a, b, function(x, y) return x - y end) end
  c.__mul = function(a, b)
    if type(a) == "number" then a, b = b, a end
    local r = {}
    for _, f in ipairs(fields) do r[f] = a[f] * b end
    return setmetatable(r, c)
  end
  c.__eq = function(a, b)
    for _, f in ipairs(fields) do if a[f] ~= b[f] then return false end end
    return true
  end
  c.__tostring = function(v)
    local parts = {}
    for i, f in ipairs(fields) do parts[i] = string.format("%.2f", v[f]) end
    return "(" .. table.concat(parts, ", ") .. ")"
  end
  return setmetatable(c, {__call = function(_, ...) return c.New(...) end})
end
return class({"x", "y"}), class({"x", "y", "z"})
)lua";

// Needs a positive idx, because pushing the name shifts what a negative one refers to. The type
// test is strict: the string "3" is refused although Lua could convert it. On failure *out keeps
// its value, and the stack is level either way.
bool Field(lua_State* L, int idx, const char* name, float* out) {
  lua_pushstring(L, name);
  lua_rawget(L, idx);
  bool ok = lua_type(L, -1) == LUA_TNUMBER;
  if (ok) *out = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return ok;
}

// Expects the table on top of the stack; once the number is pushed the table sits at -2, and
// lua_setfield pops the number again.
void SetField(lua_State* L, const char* name, float v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, name);
}

}  // namespace

void PushVector2(lua_State* L, engine::Vector2 v) {
  lua_createtable(L, 0, 2);
  SetField(L, "x", v.x);
  SetField(L, "y", v.y);
  // Without registration this pushes nil, and the table would end up with no metatable and so no
  // operators.
  lua_getfield(L, LUA_REGISTRYINDEX, kVector2Key);
  lua_setmetatable(L, -2);
}

void PushVector3(lua_State* L, engine::Vector3 v) {
  lua_createtable(L, 0, 3);
  SetField(L, "x", v.x);
  SetField(L, "y", v.y);
  SetField(L, "z", v.z);
  lua_getfield(L, LUA_REGISTRYINDEX, kVector3Key);
  lua_setmetatable(L, -2);
}

bool ToVector2(lua_State* L, int idx, engine::Vector2* out) {
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  // Makes a relative index absolute before Field pushes anything: with five values on the stack,
  // -1 becomes 5.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  // Filled locally first, so a table with x but no y leaves *out untouched.
  engine::Vector2 v;
  if (!Field(L, idx, "x", &v.x) || !Field(L, idx, "y", &v.y)) return false;
  *out = v;
  return true;
}

engine::Vector2 CheckVector2(lua_State* L, int idx) {
  engine::Vector2 v;
  if (!ToVector2(L, idx, &v))
    throw script::ScriptError("bad argument #" + std::to_string(idx) + ": expected Vector2, got " +
                              luaL_typename(L, idx));
  return v;
}

engine::Vector3 CheckVector3(lua_State* L, int idx) {
  engine::Vector2 xy;
  engine::Vector3 v;
  if (!ToVector2(L, idx, &xy))
    throw script::ScriptError("bad argument #" + std::to_string(idx) + ": expected Vector3, got " +
                              luaL_typename(L, idx));
  v.x = xy.x;
  v.y = xy.y;
  // ToVector2 converted only its own copy of the index, so it is done again before "z" is pushed.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  lua_pushstring(L, "z");
  lua_rawget(L, idx);
  // The type is kept so that the value can be popped before the throw. A missing z is nil and
  // passes; a string or a boolean is refused.
  int t = lua_type(L, -1);
  if (t == LUA_TNUMBER) v.z = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  if (t != LUA_TNUMBER && t != LUA_TNIL)
    throw script::ScriptError("bad argument #" + std::to_string(idx) + ": expected Vector3, its z is not a number");
  return v;
}

void RegisterVectorBindings(lua_State* L) {
  // The size leaves out the literal's closing zero byte, which is not part of the Lua text. The
  // chunk runs only if it loaded, and either failure leaves one message on the stack.
  if (luaL_loadbuffer(L, kVectorSource, sizeof kVectorSource - 1, "=vectors") != 0 || lua_pcall(L, 0, 2, 0) != 0) {
    // Copied before the pop, after which Lua may collect the string.
    std::string err = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw engine::Error("failed to register 'Vector2': " + err);
  }
  // The chunk returned Vector2 first, so it lies at -2 below Vector3. Each is duplicated for the
  // registry; setting the globals then pops the originals, the top one first, and leaves the stack
  // as it was.
  lua_pushvalue(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kVector2Key);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kVector3Key);
  lua_setglobal(L, "Vector3");
  lua_setglobal(L, "Vector2");
}

}  // namespace components
