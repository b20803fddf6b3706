#include "script/byte_array.h"

#include <cstring>
#include <stdexcept>

#include "script/adapt.h"
#include "script/binding.h"
#include "script/binding_internal.h"
#include "script/number_text.h"

namespace script {
namespace {

// What a byte-array userdata shares: the view, kept in the box's owner, and its
// length as a script number for the compiled indexing below.
struct Holder {
  ByteArray bytes;
  double length = static_cast<double>(bytes.size);
};

// Indexing runs in Lua: the JIT compiles `b[i]` to a metatable check, the loads of
// the view's pointer and length out of the userdata (at the offsets the C++ side
// passes in) and a bounds check and a load or store. Anything the fast path does not
// accept goes to the C functions, which raise the errors.
constexpr const char* kIndexer = R"(
local slowGet, slowSet, mt, boxPtr, dataAt, lengthAt = ...
local ffi = require("ffi")
local cast, floor, getmetatable, type = ffi.cast, math.floor, getmetatable, type
local bytePtr, bytePtrPtr, lengthPtr = ffi.typeof("uint8_t*"), ffi.typeof("uint8_t**"), ffi.typeof("double*")
local function view(obj)
  local holder = cast(bytePtrPtr, cast(bytePtr, obj) + boxPtr)[0]
  return cast(bytePtrPtr, holder + dataAt)[0], cast(lengthPtr, holder + lengthAt)[0]
end
local function get(obj, i)
  if getmetatable(obj) == mt then
    local p, n = view(obj)
    if i >= 0 and i < n and floor(i) == i then return p[i] end
  end
  return slowGet(obj, i)
end
local function set(obj, i, value)
  if getmetatable(obj) == mt and type(value) == "number" and value >= 0 and value <= 255 and floor(value) == value then
    local p, n = view(obj)
    if i >= 0 and i < n and floor(i) == i then
      p[i] = value
      return
    end
  end
  return slowSet(obj, i, value)
end
return get, set
)";

// Byte distance of a member from the start of the object holding it.
std::ptrdiff_t OffsetIn(const void* object, const void* member) {
  return static_cast<const char*>(member) - static_cast<const char*>(object);
}

ByteArray& At(lua_State* L, int idx) { return Check<Holder*>(L, idx)->bytes; }

std::size_t CheckIndex(lua_State* L, const ByteArray& b, int idx) {
  double i = Check<double>(L, idx);
  if (!(i >= 0) || i >= static_cast<double>(b.size) || i != static_cast<double>(static_cast<std::size_t>(i)))
    throw ScriptError("index " + NumberText(i) + " is out of range of a byte array of length " +
                      std::to_string(b.size));
  return static_cast<std::size_t>(i);
}

int Get(lua_State* L) {
  ByteArray& b = At(L, 1);
  lua_pushinteger(L, b.data[CheckIndex(L, b, 2)]);
  return 1;
}

int Set(lua_State* L) {
  ByteArray& b = At(L, 1);
  std::size_t i = CheckIndex(L, b, 2);
  int v = Check<int>(L, 3);
  if (v < 0 || v > 255) throw ScriptError("byte value " + std::to_string(v) + " is out of range 0..255");
  b.data[i] = static_cast<std::uint8_t>(v);
  return 0;
}

int Length(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(At(L, 1).size));
  return 1;
}

int ToString(lua_State* L) {
  ByteArray& b = At(L, 1);
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data), b.size);
  return 1;
}

int New(lua_State* L) {
  int n = Check<int>(L, 1);
  if (n < 0) throw ScriptError("byte array length " + std::to_string(n) + " is negative");
  PushByteArray(L, ByteArray::Make(static_cast<std::size_t>(n)));
  return 1;
}

}  // namespace

ByteArray ByteArray::Make(std::size_t n) {
  auto storage = std::make_shared<std::vector<std::uint8_t>>(n);
  ByteArray b;
  b.data = storage->data();
  b.size = n;
  // Moving the shared_ptr leaves the vector where it is, so the data pointer taken above stays
  // valid.
  b.owner = std::move(storage);
  return b;
}

ByteArray ByteArray::Copy(const void* bytes, std::size_t n) {
  ByteArray b = Make(n);
  if (n) std::memcpy(b.data, bytes, n);
  return b;
}

void PushByteArray(lua_State* L, const ByteArray& bytes) {
  auto holder = std::make_shared<Holder>(Holder{bytes});
  void* key = bytes.data ? static_cast<void*>(bytes.data) : static_cast<void*>(holder.get());
  PushSharedKeyed(L, std::move(holder), ClassOf<Holder>(L), key);  // one buffer, one script object
}

ByteArray CheckByteArray(lua_State* L, int idx) {
  // lua_type rather than lua_isstring, which would accept numbers too; a number goes on to At and
  // throws.
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return ByteArray::Copy(s, n);
  }
  return At(L, idx);
}

void RegisterByteArray(lua_State* L) {
  if (!FirstRegistration(L, "ByteArray")) return;
  ClassBuilder<Holder> b(L, "ByteArray");
  b.Constructor(Fn<&New>).Property("Length", Fn<&Length>).Meta("__len", Fn<&Length>).Method("ToString", Fn<&ToString>);
  if (luaL_loadstring(L, kIndexer) != 0) throw std::logic_error(lua_tostring(L, -1));
  lua_pushcfunction(L, Fn<&Get>.fn);
  lua_pushcfunction(L, Fn<&Set>.fn);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ClassOf<Holder>(L)->metatableRef);
  const Box box;
  const Holder holder;
  lua_pushnumber(L, static_cast<lua_Number>(OffsetIn(&box, &box.ptr)));
  lua_pushnumber(L, static_cast<lua_Number>(OffsetIn(&holder, &holder.bytes.data)));
  lua_pushnumber(L, static_cast<lua_Number>(OffsetIn(&holder, &holder.length)));
  lua_call(L, 6, 2);
  b.IndexerFromStack();
}

}  // namespace script
