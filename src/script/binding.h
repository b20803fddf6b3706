// The script binding layer's registration API over the LuaJIT C API.
//
// Classes have static members (`Name.member`, `Name.fn(...)`), a constructor
// (`Name.New(...)`), instance methods (`obj:Fn(...)`) and read-write or read-only
// properties (`obj.field`). Engine objects are pushed by identity (the same object
// is the same userdata) and are seen as destroyed once they die; other C++ objects
// are shared with scripts through std::shared_ptr or borrowed when they live for the
// process.
//
// Bound functions are plain `int fn(lua_State*)` that may throw: the trampoline turns
// a C++ exception into a script error in the calling script with the exception's
// message (raised after the catch block has been left). Every bound function keeps
// the stack balanced as the Lua C API requires.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/status.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace script {

using BoundFn = int (*)(lua_State*);

// Thrown by argument checks and bound functions for misuse from scripts.
class ScriptError : public engine::Error {
 public:
  using engine::Error::Error;
};

// What an overload expects of one argument.
enum class Arg { Any, Nil, Bool, Number, String, Table, Function, Object, Bytes, Class };

struct Overload {
  std::vector<Arg> args;  // exact count; Object args take any object
  BoundFn fn;
};

// A registered class.
struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;
  int metatableRef = LUA_NOREF;  // instance metatable in the registry
  int classTableRef = LUA_NOREF; // the global class table
  // For component classes: adds the component to a scene object / finds it there.
  std::function<engine::Component*(engine::GameObject*)> addComponent;
  std::function<engine::Component*(engine::GameObject*)> getComponent;

  // True when this class is `other` or derives from it.
  bool IsA(const ClassInfo* other) const;
};

// Builds one class; registration is finished when the builder is destroyed.
class ClassBuilder {
 public:
  // Creates (or reopens) the class `name` as a global table; `base` gives inherited
  // instance members.
  ClassBuilder(lua_State* L, const std::string& name, const ClassInfo* base = nullptr);
  ~ClassBuilder();
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  // Associates the C++ type with this class, so Push/Check find it.
  template <class T>
  ClassBuilder& For() {
    Associate(typeid(T));
    return *this;
  }

  ClassBuilder& Static(const char* name, BoundFn fn);
  ClassBuilder& Static(const char* name, std::vector<Overload> overloads);
  ClassBuilder& StaticProperty(const char* name, BoundFn get, BoundFn set = nullptr);
  ClassBuilder& Constructor(BoundFn fn);
  ClassBuilder& Constructor(std::vector<Overload> overloads);
  ClassBuilder& Method(const char* name, BoundFn fn);
  ClassBuilder& Method(const char* name, std::vector<Overload> overloads);
  ClassBuilder& Property(const char* name, BoundFn get, BoundFn set = nullptr);
  // Number indexing `obj[i]`: get receives (obj, i), set receives (obj, i, value).
  ClassBuilder& Indexer(BoundFn get, BoundFn set = nullptr);
  // Sets a metamethod of instances ("__len", "__eq", ...).
  ClassBuilder& Meta(const char* name, BoundFn fn);
  // Makes `go:AddComponent(Name)` and `go:GetComponent(Name)` work for this class.
  ClassBuilder& Component(std::function<engine::Component*(engine::GameObject*)> add,
                          std::function<engine::Component*(engine::GameObject*)> get);

  ClassInfo* info() const { return info_; }

 private:
  void Associate(std::type_index type);
  void PushFn(BoundFn fn);
  void PushOverloads(std::vector<Overload> overloads, const char* name);
  lua_State* L_;
  ClassInfo* info_;
  int staticTable_, staticGetters_, staticSetters_, methods_, getters_, setters_;
};

// Looks up the class registered for a C++ type (nullptr when none).
const ClassInfo* ClassOf(std::type_index type);
// Looks up a class by its script name (nullptr when none).
const ClassInfo* ClassNamed(const std::string& name);
// The name scripts know a C++ type by: its registered class's name, else the type's
// C++ name without namespaces ("Graphic").
std::string ScriptClassName(std::type_index type);

// --- pushing values -------------------------------------------------------------

// Pushes an engine object by identity (nil for nullptr), typed as the class
// registered for its dynamic type or its nearest registered base.
void PushObject(lua_State* L, engine::Object* object);
// Pushes a shared C++ object of a registered class (nil for nullptr). The same
// pointer pushes the same userdata while scripts hold it.
void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls);
template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> object) {
  PushShared(L, std::static_pointer_cast<void>(object), ClassOf(typeid(T)));
}
// Pushes an object that lives for the process (no ownership taken).
void PushBorrowed(lua_State* L, void* object, const ClassInfo* cls);
// Pushes a number as a script number.
inline void PushNumber(lua_State* L, double v) { lua_pushnumber(L, v); }
void PushString(lua_State* L, std::string_view s);

// --- checking arguments (throw ScriptError naming the argument on mismatch) -----

double CheckNumber(lua_State* L, int idx);
int CheckInt(lua_State* L, int idx);
std::int64_t CheckInt64(lua_State* L, int idx);
bool CheckBool(lua_State* L, int idx);
std::string CheckString(lua_State* L, int idx);
void CheckTable(lua_State* L, int idx);
void CheckFunction(lua_State* L, int idx);
// Returns the live engine object at idx (nil gives nullptr when allowNil). Throws
// when the object was destroyed or is not a T.
engine::Object* CheckEngineObject(lua_State* L, int idx, bool allowNil = false);
template <class T>
T* CheckObject(lua_State* L, int idx, bool allowNil = false) {
  engine::Object* o = CheckEngineObject(L, idx, allowNil);
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<T*>(o)) return t;
  throw ScriptError("bad argument #" + std::to_string(idx) + ": expected " + ScriptClassName(typeid(T)) + ", got " +
                    o->TypeName());
}
// Returns the shared or borrowed object of class `cls` (or a derived one) at idx.
void* CheckPointer(lua_State* L, int idx, const ClassInfo* cls);
template <class T>
T* CheckShared(lua_State* L, int idx) {
  return static_cast<T*>(CheckPointer(L, idx, ClassOf(typeid(T))));
}
// Returns the shared_ptr of a shared object of class T at idx.
std::shared_ptr<void> CheckSharedPtr(lua_State* L, int idx, const ClassInfo* cls);
template <class T>
std::shared_ptr<T> CheckSharedPtrOf(lua_State* L, int idx) {
  return std::static_pointer_cast<T>(CheckSharedPtr(L, idx, ClassOf(typeid(T))));
}
// Returns the class whose class table is at idx (for AddComponent(Class) and types).
const ClassInfo* CheckClass(lua_State* L, int idx);

// True for nil and for a destroyed engine object.
bool IsNull(lua_State* L, int idx);

// Registers the base classes ("Object", "Component") and the global IsNull.
void RegisterCore(lua_State* L);

}  // namespace script
