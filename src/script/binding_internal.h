// Internal representation of script objects and of a state's class registry, shared
// by the binding layer's files.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/binding.h"

namespace script {

// The userdata behind every object pushed to scripts. `magic` tells a box from any
// other userdata of the same size.
struct Box {
  static constexpr std::uint64_t kMagic = 0x636f6e6368626f78ull;
  std::uint64_t magic = kMagic;
  const ClassInfo* cls = nullptr;
  bool engineObject = false;
  engine::ObjectHandle handle;  // engine objects
  std::shared_ptr<void> owner;  // shared objects
  void* ptr = nullptr;          // shared or borrowed objects
};

// The classes of one script state. Lives in the state's registry and dies with it.
struct Registry {
  std::deque<ClassInfo> classes;
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::unordered_map<const void*, ClassInfo*> byTag;
  std::map<std::string, ClassInfo*, std::less<>> byName;
  std::deque<std::vector<Overload>> overloadSets;
  std::set<std::string, std::less<>> modules;
  int engineCacheRef = LUA_NOREF;  // weak tables of pushed objects
  int sharedCacheRef = LUA_NOREF;
  int factoryRef = LUA_NOREF;        // builds the __index/__newindex functions of instances
  int staticFactoryRef = LUA_NOREF;  // and those of class tables
};

// The registry of L's state, created on first use.
Registry& RegistryOf(lua_State* L);

// Returns the box at idx, or nullptr when the value is not a script object.
Box* ToBox(lua_State* L, int idx);
// Pushes a shared object cached under `key` instead of its own address.
void PushSharedKeyed(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, void* key);

}  // namespace script
