// Internal representation of script objects, shared by the binding layer's files.
#pragma once

#include <memory>

#include "script/binding.h"

namespace script {

// The userdata behind every object pushed to scripts.
struct Box {
  const ClassInfo* cls = nullptr;
  bool engineObject = false;
  engine::ObjectHandle handle;   // engine objects
  std::shared_ptr<void> owner;   // shared objects
  void* ptr = nullptr;           // shared or borrowed objects
};

// Returns the box at idx, or nullptr when the value is not a script object.
Box* ToBox(lua_State* L, int idx);
// Returns the class whose class table is at idx, or nullptr.
const ClassInfo* ClassAt(lua_State* L, int idx);
// Pushes a shared object cached under `key` instead of its own address.
void PushSharedKeyed(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, void* key);
// The key under which the number indexer of a class is stored.
void* IndexerKey();

}  // namespace script
