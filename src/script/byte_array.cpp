/*
 * Lets scripts read and write bytes that C++ holds, by two routes. RegisterView hands the pointer
 * and length of a new userdata to a Lua closure kept under kRegisterKey, and the Lua get and set
 * then touch the memory directly. Whatever they decline goes to Get and Set, which check again and
 * throw. Pointer and length are captured once per userdata, so a buffer must not move or change
 * size while its script object lives.
 */
#include "script/byte_array.h"

#include <cstring>
#include <stdexcept>

#include "script/binding.h"
#include "script/binding_internal.h"

namespace script {
namespace {

// What a byte-array userdata shares: the view, kept in the box's owner.
struct Holder {
  ByteArray bytes;
};

// Indexing runs in Lua over an FFI pointer to the bytes, so the JIT compiles `b[i]`
// to a bounds check and a load or store; anything the fast path does not accept goes
// to the C functions, which raise the errors.
constexpr const char* kIndexer = R"(
local slowGet, slowSet = ...
local ffi = require("ffi")
local floor, type = math.floor, type
local views = setmetatable({}, {__mode = "k"})
local function get(obj, i)
  local v = views[obj]
  if v ~= nil and i >= 0 and i < v.n and floor(i) == i then return v.p[i] end
  return slowGet(obj, i)
end
local function set(obj, i, value)
  local v = views[obj]
  if v ~= nil and i >= 0 and i < v.n and floor(i) == i and type(value) == "number" and value >= 0
     and value <= 255 and floor(value) == value then
    v.p[i] = value
    return
  end
  return slowSet(obj, i, value)
end
local function register(obj, ptr, n) views[obj] = {p = ffi.cast("uint8_t*", ptr), n = n} end
return get, set, register
)";

char kRegisterKey;

ByteArray& At(lua_State* L, int idx) { return CheckShared<Holder>(L, idx)->bytes; }

// Gives a new byte-array userdata (on top of the stack) its view for the fast path.
void RegisterView(lua_State* L, Box* box) {
  const ByteArray& b = static_cast<Holder*>(box->ptr)->bytes;
  lua_pushlightuserdata(L, &kRegisterKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, b.data);
  lua_pushnumber(L, static_cast<double>(b.size));
  lua_call(L, 3, 0);
}

// The range tests come first, so the cast to size_t only sees values that fit. With size 4, 3
// passes, 4 fails the second test, and 2.5 truncates to 2 and fails the equality.
std::size_t CheckIndex(lua_State* L, const ByteArray& b, int idx) {
  double i = CheckNumber(L, idx);
  if (!(i >= 0) || i >= static_cast<double>(b.size) || i != static_cast<double>(static_cast<std::size_t>(i)))
    throw ScriptError("index " + std::to_string(static_cast<long long>(i)) +
                      " is out of range of a byte array of length " + std::to_string(b.size));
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
  int v = CheckInt(L, 3);
  // Checked before the narrowing cast, which would turn 256 into 0.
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
  int n = CheckInt(L, 1);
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
  // An empty array may have null data; the holder's address then serves as the key, so that
  // unrelated empty arrays don't share one cache entry.
  void* key = bytes.data ? static_cast<void*>(bytes.data) : static_cast<void*>(holder.get());
  PushSharedKeyed(L, std::move(holder), ClassOf<Holder>(L), key, RegisterView);  // one buffer, one script object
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
  ClassBuilder b(L, "ByteArray");
  b.For<Holder>().Constructor(New).Property("Length", Length).Meta("__len", Length).Method("ToString", ToString);
  if (luaL_loadstring(L, kIndexer) != 0) throw std::logic_error(lua_tostring(L, -1));
  // These two go to Lua without the builder's trampoline, so CallSafely has to turn their
  // exceptions into script errors.
  lua_pushcfunction(L, [](lua_State* L) { return CallSafely(L, Get); });
  lua_pushcfunction(L, [](lua_State* L) { return CallSafely(L, Set); });
  // Leaves get, set and register on the stack. The key is slipped under register and rawset pops
  // both, which leaves get below set as IndexerFromStack needs.
  lua_call(L, 2, 3);
  lua_pushlightuserdata(L, &kRegisterKey);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  b.IndexerFromStack();
}

}  // namespace script
