// Byte arrays shared between C++ and scripts, indexed from 0 as the platform's byte
// arrays are: a script writing `b[3]` changes the bytes C++ holds.
//
// Script surface: `ByteArray.New(n)`, `b[i]`, `b.Length`, `#b`, `b:ToString()`.
// Wherever a byte array is expected, a Lua string is accepted (copied).
//
// Thread safety: main thread only (the bytes themselves may be shared with a worker
// under the owner's own rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

namespace script {

// A view of bytes kept alive by `owner` (or living for the process when owner is empty).
struct ByteArray {
  std::shared_ptr<void> owner;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;

  // A new zero-filled array of n bytes.
  static ByteArray Make(std::size_t n);
  // A new array holding a copy of the bytes.
  static ByteArray Copy(const void* bytes, std::size_t n);
  std::string ToString() const { return std::string(reinterpret_cast<const char*>(data), size); }
};

// Pushes a byte array; the same bytes push the same script object while held.
void PushByteArray(lua_State* L, const ByteArray& bytes);
// Returns the byte array at idx, or a copy of a Lua string there; throws ScriptError otherwise.
ByteArray CheckByteArray(lua_State* L, int idx);
// Registers the ByteArray class.
void RegisterByteArray(lua_State* L);

}  // namespace script
