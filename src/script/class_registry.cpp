// The per-state class registry: created with the first class of a state, kept in the
// state's registry table and freed when the state closes.
#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>

#include "script/binding.h"
#include "script/binding_internal.h"

namespace script {
namespace {

char kRegistryKey;

// Runs as the slot's __gc when the state closes; ClassInfo pointers into the registry dangle from
// then on.
int FreeRegistry(lua_State* L) {
  auto** slot = static_cast<Registry**>(lua_touserdata(L, 1));
  delete *slot;
  *slot = nullptr;
  return 0;
}

// Weak values let the collector drop a cached userdata once scripts no longer hold it, so the
// cache itself keeps nothing alive.
int NewWeakTable(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

Registry& RegistryOf(lua_State* L) {
  lua_pushlightuserdata(L, &kRegistryKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto** slot = static_cast<Registry**>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (slot && *slot) return **slot;
  // The unique_ptr owns the registry until the userdata has its __gc and is anchored in the
  // registry table. The slot is null until then, so an early collection deletes nothing.
  auto owned = std::make_unique<Registry>();
  lua_pushlightuserdata(L, &kRegistryKey);
  slot = static_cast<Registry**>(lua_newuserdata(L, sizeof(Registry*)));
  *slot = nullptr;
  lua_newtable(L);
  lua_pushcfunction(L, FreeRegistry);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  *slot = owned.release();
  (*slot)->engineCacheRef = NewWeakTable(L);
  (*slot)->sharedCacheRef = NewWeakTable(L);
  return **slot;
}

// A null `other` gives false, because the loop ends before it could compare a null class.
bool ClassInfo::IsA(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

bool ClassInfo::Holds(const void* tag) const {
  for (const ClassInfo* c = this; c; c = c->base)
    for (const void* t : c->tags)
      if (t == tag) return true;
  return false;
}

// Finds only the exact type; a derived C++ type that was not associated itself gives nullptr, even
// if its base was.
const ClassInfo* ClassOf(lua_State* L, std::type_index type) {
  auto& m = RegistryOf(L).byType;
  auto it = m.find(type);
  return it == m.end() ? nullptr : it->second;
}

const ClassInfo* ClassOfTag(lua_State* L, const void* tag) {
  auto& m = RegistryOf(L).byTag;
  auto it = m.find(tag);
  return it == m.end() ? nullptr : it->second;
}

const ClassInfo* ClassNamed(lua_State* L, std::string_view name) {
  auto& m = RegistryOf(L).byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

std::string CppTypeName(std::type_index type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? demangled.get() : type.name();
}

std::string ScriptClassName(lua_State* L, std::type_index type) {
  if (const ClassInfo* c = ClassOf(L, type)) return c->name;
  std::string name = CppTypeName(type);
  // For "engine::Graphic" the last "::" is at 6, so the name starts at 8: "Graphic".
  std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// The module is marked here, before the caller has registered anything, so a registration that
// throws halfway is not run again by a later call.
bool FirstRegistration(lua_State* L, std::string_view module) { return RegistryOf(L).modules.emplace(module).second; }

}  // namespace script
