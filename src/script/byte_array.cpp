#include "script/byte_array.h"

#include <cstring>

#include "script/binding.h"
#include "script/binding_internal.h"

namespace script {
namespace {

// What a byte-array userdata shares: the view, kept in the box's owner.
struct Holder {
  ByteArray bytes;
};

const ClassInfo* ByteArrayClass() {
  static const ClassInfo* cls = nullptr;
  if (!cls) cls = ClassNamed("ByteArray");
  return cls;
}

ByteArray& At(lua_State* L, int idx) {
  return static_cast<Holder*>(CheckPointer(L, idx, ByteArrayClass()))->bytes;
}

std::size_t CheckIndex(lua_State* L, const ByteArray& b, int idx) {
  double i = CheckNumber(L, idx);
  if (!(i >= 0) || i >= static_cast<double>(b.size) || i != static_cast<double>(static_cast<std::size_t>(i)))
    throw ScriptError("index " + std::to_string(static_cast<long long>(i)) + " is out of range of a byte array of length " +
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
  int v = CheckInt(L, 3);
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
  PushSharedKeyed(L, std::move(holder), ByteArrayClass(), key);  // one buffer, one script object
}

ByteArray CheckByteArray(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return ByteArray::Copy(s, n);
  }
  return At(L, idx);
}

void RegisterByteArray(lua_State* L) {
  ClassBuilder(L, "ByteArray")
      .Constructor(New)
      .Indexer(Get, Set)
      .Property("Length", Length)
      .Meta("__len", Length)
      .Method("ToString", ToString);
}

}  // namespace script
