// Pushing C++ values to scripts and checking script arguments.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "script/binding.h"
#include "script/binding_internal.h"

namespace script {
namespace {

// Gives error messages a name for the value at idx: a box reports its class name, or "object" when
// it has no class, and other values report their Lua type name.
const char* TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) return b->cls ? b->cls->name.c_str() : "object";
  return luaL_typename(L, idx);
}

// Pushes the userdata cached in the weak cache `cacheRef` under the key that
// `pushKey` pushes when `current` accepts it, or creates one with `make` and caches
// it in its place.
template <class PushKey, class Current, class Make>
void PushCached(lua_State* L, int cacheRef, PushKey pushKey, Current current, Make make) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cacheRef);
  pushKey();
  lua_rawget(L, -2);
  // A hit hands back the same userdata, so pushing an unchanged object twice gives scripts two
  // references that compare equal. A nil or stale entry falls through to creation.
  if (Box* b = ToBox(L, -1); b && current(b)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(Box));
  Box* box = new (mem) Box;
  make(box);
  // `make` must have set `cls` by now, because the metatable comes from it.
  lua_rawgeti(L, LUA_REGISTRYINDEX, box->cls->metatableRef);
  lua_setmetatable(L, -2);
  // The stack here is cache, box. With the key and a copy of the box on top, the cache sits at -4,
  // which is the table rawset needs. Removing the cache afterwards leaves just the box.
  pushKey();
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// A shared or borrowed object's cache entry: its address, as light userdata.
template <class Make>
void PushCachedAt(lua_State* L, void* key, const ClassInfo* cls, Make make) {
  // The key already fixes the address, so the class is all that is left to compare. Pushing the
  // same address under another class replaces the entry.
  PushCached(
      L, RegistryOf(L).sharedCacheRef, [&] { lua_pushlightuserdata(L, key); }, [&](Box* b) { return b->cls == cls; },
      make);
}

// Goes from the most exact match to the most general: the dynamic C++ type, then the object's own
// type name, then a base class. A component type nobody registered still reaches scripts as
// "Component". The result can be null, which PushObject turns into an error.
const ClassInfo* ClassForObject(lua_State* L, engine::Object* o) {
  if (const ClassInfo* c = ClassOf(L, typeid(*o))) return c;
  if (const ClassInfo* c = ClassNamed(L, o->TypeName())) return c;
  if (dynamic_cast<engine::Component*>(o)) return ClassNamed(L, "Component");
  return ClassNamed(L, "Object");
}

}  // namespace

// Recognises our userdata among those of other libraries. The size test must come before the magic
// is read, since a smaller block might end before that field. Light userdata is turned away by the
// type test.
Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
  auto* b = static_cast<Box*>(lua_touserdata(L, idx));
  return b->magic == Box::kMagic ? b : nullptr;
}

// Callers use the box straight after their check, so this must leave by throwing and never return.
void BadArgument(lua_State* L, int idx, const char* expected) {
  throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " + expected + ", got " + TypeNameAt(L, idx));
}

void PushObject(lua_State* L, engine::Object* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = ClassForObject(L, object);
  if (!cls) throw ScriptError(std::string("failed to push object: no class for ") + object->TypeName());
  // Engine objects are cached by slot index (a number key, exact for any index);
  // an entry left by an earlier object of the same slot is replaced.
  engine::ObjectHandle h = object->handle();
  PushCached(
      L, RegistryOf(L).engineCacheRef, [&] { lua_pushnumber(L, static_cast<lua_Number>(h.index)); },
      [&](Box* b) { return b->engineObject && b->handle == h && b->cls == cls; },
      [&](Box* b) {
        b->cls = cls;
        b->engineObject = true;
        b->handle = h;
      });
}

void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls) {
  // The address is read before the move; within one call's argument list the order of the two
  // would not be fixed.
  void* key = object.get();
  PushSharedKeyed(L, std::move(object), cls, key);
}

void PushSharedKeyed(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, void* key) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if (!cls) throw ScriptError("failed to push object: its class is not registered");
  // Runs on a cache miss only. `ptr` is taken before `object` is moved into `owner`.
  PushCachedAt(L, key, cls, [&](Box* b) {
    b->cls = cls;
    b->ptr = object.get();
    b->owner = std::move(object);
  });
}

void PushBorrowed(lua_State* L, void* object, const ClassInfo* cls) {
  // A missing class gives nil here, whereas PushSharedKeyed throws for it.
  if (!object || !cls) {
    lua_pushnil(L);
    return;
  }
  PushCachedAt(L, object, cls, [&](Box* b) {
    b->cls = cls;
    // `owner` stays unset, so the box does not keep the object alive and CheckSharedPtr refuses
    // it.
    b->ptr = object;
  });
}

// `expected` serves just to word the error; the object's class is not compared with it here. The
// box holds a handle rather than a pointer, so a destroyed object is noticed at resolve time and
// gets its own message.
engine::Object* CheckEngineObject(lua_State* L, int idx, bool allowNil, std::type_index expected) {
  if (allowNil && lua_isnoneornil(L, idx)) return nullptr;
  Box* b = ToBox(L, idx);
  if (!b || !b->engineObject)
    BadArgument(L, idx, expected == typeid(engine::Object) ? "engine object" : ScriptClassName(L, expected).c_str());
  engine::Object* o = engine::Resolve(b->handle);
  if (!o) throw ScriptError("bad argument #" + std::to_string(idx) + ": the " + b->cls->name + " was destroyed");
  return o;
}

// Engine boxes are refused because they carry a handle and leave `ptr` unfilled.
void* CheckPointer(lua_State* L, int idx, const void* tag, std::type_index expected) {
  Box* b = ToBox(L, idx);
  if (!b || b->engineObject || !b->cls->Holds(tag)) BadArgument(L, idx, ScriptClassName(L, expected).c_str());
  return b->ptr;
}

std::shared_ptr<void> CheckSharedPtr(lua_State* L, int idx, const void* tag, std::type_index expected) {
  Box* b = ToBox(L, idx);
  if (!b || b->engineObject || !b->cls->Holds(tag) || !b->owner)
    BadArgument(L, idx, ScriptClassName(L, expected).c_str());
  return b->owner;
}

// A box whose engine object was destroyed counts as null, just like nil or an absent argument.
// Shared and borrowed boxes do not.
bool IsNull(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return true;
  Box* b = ToBox(L, idx);
  return b && b->engineObject && engine::Resolve(b->handle) == nullptr;
}

}  // namespace script
